/*
 * Builds the module class of the built-in "View" component: its factory makes a PlainViewManager,
 * which makes plain views. Its "backgroundColor" prop goes through parseColor, and its "hidden"
 * prop goes straight to View::setHidden.
 */
#include "Platform/Host/ViewComponent.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Host/ViewManager.h"
#include "Platform/UI/Views/View.h"

#include <cctype>

namespace host {
namespace {

class PlainViewManager final : public ViewManager {
public:
    std::shared_ptr<ui::View> view() override { return ui::View::make(); }
};

// "#RRGGBB" or "#RRGGBBAA".
std::optional<ui::Color> parseColor(const std::string& text)
{
    // The hex check before stoi keeps stoi from meeting signs or other characters; for example
    // "#FF800080" gives 1.0, 128/255 ≈ 0.502 and 0.0, with an alpha of about 0.502.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    const auto component = [&](std::size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.0; };
    return ui::Color::fromRGB(component(1), component(3), component(5), text.size() == 9 ? component(7) : 1.0);
}

// An absent value clears without a log; any present value that does not parse, JSON null included,
// is logged, and the view gets the parsed color or none.
void setBackgroundColor(const std::optional<foundation::Value>& value, ui::View& view)
{
    std::optional<ui::Color> color;
    if (value && value->is_string())
        color = parseColor(value->get<std::string>());
    if (value && !color)
        foundation::Log::hostError("View backgroundColor is not #RRGGBB or #RRGGBBAA: " + foundation::describe(*value));
    view.setBackgroundColor(color);
}

} // namespace

ModuleClass viewComponentClass()
{
    ModuleClass moduleClass;
    moduleClass.name = std::string(viewComponentName) + "Manager";
    // The factory returns the new manager as a shared_ptr to its Module base.
    moduleClass.factory = [] { return std::shared_ptr<Module>(std::make_shared<PlainViewManager>()); };
    moduleClass.componentName = viewComponentName;
    moduleClass.props = {
        customProp<ui::View>("backgroundColor", stringType, setBackgroundColor),
        prop<ui::View>("hidden", boolType, &ui::View::setHidden),
    };
    return moduleClass;
}

} // namespace host
