#pragma once

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Platform/UI/Widgets/Label.h"
#include "Platform/UI/Widgets/TableView.h"
#include "Player/Views/PlayerMediaSelectItemView.h"
#include "Player/Views/PlayerMediaSelectView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace mediaselecttest {

// A throw-away application package whose picker images are opaque black squares, so that a
// white tint shows; the main bundle points at it while the object lives.
class PickerBundle {
public:
    PickerBundle()
        : m_root(std::filesystem::temp_directory_path()
                 / ("velmora-picker-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++)))
    {
        std::filesystem::create_directories(m_root / "Resources" / "player");
        for (const char* name : {"checkmark", "close"}) {
            ui::ImageContext context({4, 4}, 1, true);
            context.image()->writePNG((m_root / "Resources" / "player" / (std::string(name) + ".png")).string());
        }
        foundation::Bundle::setMainPath(m_root.string());
    }
    ~PickerBundle()
    {
        foundation::Bundle::setMainPath(std::nullopt);
        std::filesystem::remove_all(m_root);
    }
    PickerBundle(const PickerBundle&) = delete;
    PickerBundle& operator=(const PickerBundle&) = delete;

private:
    static inline int s_next = 0;
    std::filesystem::path m_root;
};

inline std::shared_ptr<PlayerMediaSelectItemView> rowView(PlayerMediaSelectView& picker, int row)
{
    return std::dynamic_pointer_cast<PlayerMediaSelectItemView>(
        picker.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row)));
}

// "text" for an unmarked row, "text *" for a marked one, as a row view shows it;
// "no row" when the row is not on screen.
inline std::string shown(PlayerMediaSelectView& picker, int row)
{
    auto view = rowView(picker, row);
    if (!view)
        return "no row";
    const auto& image = view->iconView()->image();
    return view->labelView()->text().value_or("") + (image ? " *" : "");
}

// The rows of the list that are marked, by index.
inline std::vector<int> markedModels(const PlayerMediaSelectView& picker)
{
    std::vector<int> marked;
    for (std::size_t i = 0; i < picker.datasource().size(); ++i)
        if (picker.datasource()[i]->isSelected())
            marked.push_back(static_cast<int>(i));
    return marked;
}

// Root coordinates of the middle of a row of the picker.
inline ui::Point rowCenter(PlayerMediaSelectView& picker, int row)
{
    auto table = picker.tableView();
    return table->convertPoint(table->rectForRowAtIndexPath(ui::IndexPath::forRow(row)).center(), nullptr);
}

} // namespace mediaselecttest
