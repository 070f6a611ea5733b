/*
 * Offers the installed fonts and reports a pick: items() builds the offered names once from
 * FontFamilies and caches them, pick(string) accepts only a cached name and turns it into a
 * descriptor, and pick(descriptor) stores it and tells the delegate. loadView makes a plain white
 * view the size of the main screen.
 */
#include "Platform/UI/FontPickerViewController.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/FontFamilies.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"

#include <algorithm>

namespace ui {

FontPickerViewController::~FontPickerViewController() = default;

const std::vector<std::string>& FontPickerViewController::items()
{
    // Kept for the picker's life, so fonts installed later do not appear; with includeFaces a face
    // listed under two families is added once, at the first, by the linear find.
    if (!m_items) {
        std::vector<std::string> items;
        for (const auto& family : FontFamilies::familyNames()) {
            if (!m_configuration.includeFaces) {
                items.push_back(family);
                continue;
            }
            for (auto& name : FontFamilies::fontNamesForFamilyName(family)) {
                if (std::find(items.begin(), items.end(), name) == items.end())
                    items.push_back(std::move(name));
            }
        }
        m_items = std::move(items);
    }
    return *m_items;
}

bool FontPickerViewController::pick(const std::string& item)
{
    DISPATCH_ASSERT_MAIN();
    const auto& offered = items();
    if (std::find(offered.begin(), offered.end(), item) == offered.end())
        return false;
    pick(m_configuration.includeFaces ? FontDescriptor::withPostscriptName(item) : FontDescriptor::withFamily(item));
    return true;
}

void FontPickerViewController::pick(FontDescriptor descriptor)
{
    DISPATCH_ASSERT_MAIN();
    m_selected = std::move(descriptor);
    if (auto d = delegate())
        d->fontPickerViewControllerDidPickFont(*this);
}

void FontPickerViewController::cancel()
{
    DISPATCH_ASSERT_MAIN();
    if (auto d = delegate())
        d->fontPickerViewControllerDidCancel(*this);
}

void FontPickerViewController::loadView()
{
    auto view = View::make(Screen::main().bounds());
    view->setBackgroundColor(Color::white());
    setView(view);
}

} // namespace ui
