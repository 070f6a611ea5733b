// The design-time preview of the track picker: an empty picker with its placeholder rows.
// The preview tools find it in the registry; nothing in the application refers to it, so the
// programs that offer it link this library whole.

#include "Platform/UI/Dev/PreviewRegistry.h"
#include "Player/Views/PreviewViewController.h"

namespace {

constexpr const char* previewFileID = "VelmoraClient/Preview";

struct DefaultPreview final : ui::PreviewRegistry {
    static constexpr int declarationLine = __LINE__ - 1;
    std::string fileID() const override { return previewFileID; }
    int line() const override { return declarationLine; }
    int column() const override { return 1; }
    ui::Preview makePreview() const override
    {
        return ui::Preview("Default", {ui::PreviewTrait::portrait},
                           []() -> std::shared_ptr<ui::ViewController> { return PreviewViewController::make(); });
    }
};

const ui::PreviewRegistration<DefaultPreview> registration;

} // namespace
