/*
 * Gives each layout attribute a printable name, decides which pairs of attributes a constraint may
 * relate, and builds an anchor that holds a view weakly together with one attribute.
 */
#include "Platform/Layout/Attribute.h"

#include "Platform/UI/Views/View.h"

namespace layout {

std::string_view attributeName(Attribute attribute)
{
    switch (attribute) {
    case Attribute::left: return "left";
    case Attribute::right: return "right";
    case Attribute::top: return "top";
    case Attribute::bottom: return "bottom";
    case Attribute::centerX: return "centerX";
    case Attribute::centerY: return "centerY";
    case Attribute::width: return "width";
    case Attribute::height: return "height";
    }
    // Reached only for a value outside the eight enumerators, such as one cast from an integer.
    return "?";
}

bool canRelate(Attribute first, Attribute second)
{
    // Width with height is allowed; width with left is not.
    if (isSize(first) || isSize(second))
        return isSize(first) && isSize(second);
    // Left with centerX is allowed because both are horizontal; left with top is not.
    return isHorizontalPosition(first) == isHorizontalPosition(second);
}

Anchor anchor(ui::View& view, Attribute attribute) { return {view.weakView(), attribute}; }

} // namespace layout
