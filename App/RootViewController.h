#pragma once

#include "Platform/UI/Controllers/ViewController.h"

#include <memory>
#include <optional>
#include <string>

// The first screen: starts the script host from the packaged bundle and shows its root view for
// the application component "VelmoraClient". It keeps no reference to the host: its view (the
// host's root view) holds it. Main thread only.
class RootViewController : public ui::ViewController {
public:
    static constexpr const char* kModuleName = "VelmoraClient";
    static constexpr const char* kBundleResource = "main";
    static constexpr const char* kBundleExtension = "jsbundle";

    static std::shared_ptr<RootViewController> make();

    void viewDidLoad() override;
    // The file: URL of the packaged script bundle, or none when it is missing.
    std::optional<std::string> getBundleURL() const;

protected:
    RootViewController() = default;
};
