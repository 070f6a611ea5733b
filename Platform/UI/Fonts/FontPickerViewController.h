#pragma once

#include "Platform/UI/Fonts/FontDescriptor.h"
#include "Platform/UI/Controllers/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class FontPickerViewController;
class TableView;
class View;

// Told of the user's picks and cancels, on the main thread.
class FontPickerViewControllerDelegate {
public:
    virtual ~FontPickerViewControllerDelegate() = default;
    virtual void fontPickerViewControllerDidPickFont(FontPickerViewController& picker) {}
    virtual void fontPickerViewControllerDidCancel(FontPickerViewController& picker) {}
};

struct FontPickerViewControllerConfiguration {
    // List every face (by PostScript name) instead of one entry per family.
    bool includeFaces{false};
    bool displayUsingSystemFont{false};
};

// The system font picker: lists the installed families (or faces) and tells its delegate of
// each pick and of a cancel. It neither dismisses itself nor closes after a pick. The user's
// actions are pick() and cancel(), which its view also runs: a bar with a "Cancel" button above
// a table with one row per item, where a tapped row is picked. Main thread only.
class FontPickerViewController : public ViewController {
public:
    ~FontPickerViewController() override;

    static std::shared_ptr<FontPickerViewController> make(FontPickerViewControllerConfiguration configuration = {})
    {
        struct Made final : FontPickerViewController {
            explicit Made(FontPickerViewControllerConfiguration c) : FontPickerViewController(c) {}
        };
        return std::make_shared<Made>(configuration);
    }

    const FontPickerViewControllerConfiguration& configuration() const { return m_configuration; }

    // Held weakly.
    std::shared_ptr<FontPickerViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<FontPickerViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The last pick; none before the first.
    const std::optional<FontDescriptor>& selectedFontDescriptor() const { return m_selected; }

    // The entries the picker offers: family names, or with includeFaces the faces' PostScript
    // names; read from the installed fonts on first use.
    const std::vector<std::string>& items();

    // The user picks an entry: a family gives its regular face's descriptor, a face its own.
    // Returns false, and tells nobody, for a name the picker does not offer.
    bool pick(const std::string& item);
    // The user picks a font that this descriptor describes (which may lack a PostScript name).
    void pick(FontDescriptor descriptor);
    void cancel();

    void loadView() override;

    static constexpr double barHeight = 56;
    static constexpr const char* kCancelTitle = "Cancel";
    // The parts of the view (made with it).
    std::shared_ptr<View> cancelButton() const { return m_cancelButton; }
    std::shared_ptr<TableView> tableView() const { return m_tableView; }

protected:
    explicit FontPickerViewController(FontPickerViewControllerConfiguration configuration)
        : m_configuration(configuration) {}

private:
    class List;

    std::shared_ptr<List> m_list;
    std::shared_ptr<View> m_cancelButton;
    std::shared_ptr<TableView> m_tableView;
    FontPickerViewControllerConfiguration m_configuration;
    std::weak_ptr<FontPickerViewControllerDelegate> m_delegate;
    std::optional<FontDescriptor> m_selected;
    std::optional<std::vector<std::string>> m_items;
};

} // namespace ui
