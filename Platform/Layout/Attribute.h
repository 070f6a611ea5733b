/*
 * Names the eight anchors of a view and sorts them into sizes, horizontal positions and vertical
 * positions. An Anchor pairs a weak reference to a view with one attribute. The free functions
 * build anchors either from a view reference or, through the templates, from a shared pointer to
 * any view type, so builder calls can take either form.
 */
#pragma once

#include <memory>
#include <string_view>

namespace ui {
class View;
}

namespace layout {

// The anchors of a view: its edges and centre in its superview's coordinates, and its size.
enum class Attribute { left, right, top, bottom, centerX, centerY, width, height };

std::string_view attributeName(Attribute attribute);
// Width and height; canRelate lets these relate only to each other.
inline bool isSize(Attribute a) { return a == Attribute::width || a == Attribute::height; }
// CenterX counts as a horizontal position, so left may be related to centerX.
inline bool isHorizontalPosition(Attribute a) { return a == Attribute::left || a == Attribute::right || a == Attribute::centerX; }
inline bool isVerticalPosition(Attribute a) { return a == Attribute::top || a == Attribute::bottom || a == Attribute::centerY; }
// Position with position of the same axis, size with size.
bool canRelate(Attribute first, Attribute second);

// One attribute of one view: what a constraint relates to. Holds the view weakly.
struct Anchor {
    // The anchor does not keep the view alive; ConstraintBuilder records an error when it is given
    // an anchor whose view has expired.
    std::weak_ptr<ui::View> view;
    Attribute attribute{Attribute::left};
};

Anchor anchor(ui::View& view, Attribute attribute);
inline Anchor leftOf(ui::View& view) { return anchor(view, Attribute::left); }
inline Anchor rightOf(ui::View& view) { return anchor(view, Attribute::right); }
inline Anchor topOf(ui::View& view) { return anchor(view, Attribute::top); }
inline Anchor bottomOf(ui::View& view) { return anchor(view, Attribute::bottom); }
inline Anchor centerXOf(ui::View& view) { return anchor(view, Attribute::centerX); }
inline Anchor centerYOf(ui::View& view) { return anchor(view, Attribute::centerY); }
inline Anchor widthOf(ui::View& view) { return anchor(view, Attribute::width); }
inline Anchor heightOf(ui::View& view) { return anchor(view, Attribute::height); }

// The pointer must not be empty, since it is dereferenced to reach the view; V must convert to
// ui::View&.
template <typename V>
Anchor leftOf(const std::shared_ptr<V>& view) { return leftOf(*view); }
template <typename V>
Anchor rightOf(const std::shared_ptr<V>& view) { return rightOf(*view); }
template <typename V>
Anchor topOf(const std::shared_ptr<V>& view) { return topOf(*view); }
template <typename V>
Anchor bottomOf(const std::shared_ptr<V>& view) { return bottomOf(*view); }
template <typename V>
Anchor centerXOf(const std::shared_ptr<V>& view) { return centerXOf(*view); }
template <typename V>
Anchor centerYOf(const std::shared_ptr<V>& view) { return centerYOf(*view); }
template <typename V>
Anchor widthOf(const std::shared_ptr<V>& view) { return widthOf(*view); }
template <typename V>
Anchor heightOf(const std::shared_ptr<V>& view) { return heightOf(*view); }

} // namespace layout
