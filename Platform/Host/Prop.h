#pragma once

#include "Platform/Foundation/Value.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace ui {
class View;
}

namespace host {

// Type labels of props, and the marker of a prop with a setter of its own.
inline constexpr const char* uintegerType = "NSUInteger";
inline constexpr const char* integerType = "NSInteger";
inline constexpr const char* doubleType = "double";
inline constexpr const char* boolType = "BOOL";
inline constexpr const char* stringType = "NSString";
inline constexpr const char* dictionaryType = "NSDictionary";
inline constexpr const char* arrayType = "NSArray";
inline constexpr const char* directEventType = "DirectEventBlock";
inline constexpr const char* customMarker = "__custom__";

// A view's handler for one direct event: sends the body to the script's handler of that prop
// on that view. Any thread, never blocks; a call after the view was removed is dropped.
using DirectEventBlock = std::function<void(const foundation::Dictionary& body)>;

// One prop of a view manager's component. Setters run on the main thread with the view the
// manager's factory made.
//   plain prop:  the host converts the script value by `typeLabel` and calls `set` with it:
//                an unsigned or signed integer, a double, a boolean, a text, a dictionary or a
//                list; a script null arrives as null (the setter helpers turn it into the
//                parameter's empty value). A value that cannot be converted is reported in
//                the host error log and the setter is not called.
//   custom prop: (`custom`, declared [label, "__custom__"]) `setCustom` gets the script value
//                raw, whatever its kind, and a script null as no value.
//   direct event (label directEventType): `setEvent` gets the event sender, or an empty
//                function when the script removes the handler.
struct Prop {
    std::string name;
    std::string typeLabel;
    bool custom{false};
    std::function<void(ui::View& view, const foundation::Value& converted)> set;
    std::function<void(ui::View& view, const std::optional<foundation::Value>& raw)> setCustom;
    std::function<void(ui::View& view, DirectEventBlock event)> setEvent;
};

namespace detail {
template <typename A>
struct IsOptional : std::false_type {};
template <typename A>
struct IsOptional<std::optional<A>> : std::true_type {};

// The empty value for a null: 0, false, "", {}, no value.
template <typename A>
A propAs(const foundation::Value& value)
{
    if constexpr (std::is_same_v<A, foundation::Value>)
        return value;
    else if constexpr (IsOptional<A>::value)
        return value.is_null() ? A{} : A{value.get<typename A::value_type>()};
    else
        return value.is_null() ? A{} : value.get<A>();
}
} // namespace detail

// A plain prop that calls a setter of the view: prop<PlayerView>("iconSize", "NSUInteger",
// &PlayerView::setIconSize). A view of another class gets an error line instead.
template <typename V, typename A>
Prop prop(std::string name, std::string typeLabel, void (V::*setter)(A))
{
    Prop p;
    p.name = std::move(name);
    p.typeLabel = std::move(typeLabel);
    p.set = [setter](ui::View& view, const foundation::Value& value) {
        auto* target = dynamic_cast<V*>(&view);
        if (!target)
            throw std::invalid_argument("view is not of the manager's class");
        (target->*setter)(detail::propAs<std::decay_t<A>>(value));
    };
    return p;
}

template <typename V>
Prop customProp(std::string name, std::string typeLabel,
                std::function<void(const std::optional<foundation::Value>& value, V& view)> setter)
{
    Prop p;
    p.name = std::move(name);
    p.typeLabel = std::move(typeLabel);
    p.custom = true;
    p.setCustom = [setter = std::move(setter)](ui::View& view, const std::optional<foundation::Value>& value) {
        auto* target = dynamic_cast<V*>(&view);
        if (!target)
            throw std::invalid_argument("view is not of the manager's class");
        setter(value, *target);
    };
    return p;
}

template <typename V>
Prop eventProp(std::string name, void (V::*setter)(DirectEventBlock))
{
    Prop p;
    p.name = std::move(name);
    p.typeLabel = directEventType;
    p.setEvent = [setter](ui::View& view, DirectEventBlock event) {
        auto* target = dynamic_cast<V*>(&view);
        if (!target)
            throw std::invalid_argument("view is not of the manager's class");
        (target->*setter)(std::move(event));
    };
    return p;
}

} // namespace host
