/*
 * Implements rect set operations and stream output for the geometry types. Edges are read through
 * minX/maxX/minY/maxY, so rects with negative sizes behave as the area they cover. Every rect
 * built here has a non-negative size.
 */
#include "Platform/UI/Graphics/Geometry.h"

#include <ostream>

namespace ui {

bool Rect::contains(const Rect& r) const
{
    // Touching edges count as inside, so a rect contains itself.
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const
{
    // Strict comparisons: rects that only share an edge, such as x 0–10 and 10–20, do not
    // intersect.
    return r.minX() < maxX() && minX() < r.maxX() && r.minY() < maxY() && minY() < r.maxY();
}

Rect Rect::intersection(const Rect& r) const
{
    if (!intersects(r))
        return {};
    const double x0 = std::max(minX(), r.minX());
    const double y0 = std::max(minY(), r.minY());
    return {x0, y0, std::min(maxX(), r.maxX()) - x0, std::min(maxY(), r.maxY()) - y0};
}

Rect Rect::unionWith(const Rect& r) const
{
    // An empty operand is skipped rather than stretching the union to its origin: (0,0; 0x0) with
    // (10,10; 5x5) gives (10,10; 5x5).
    if (isEmpty())
        return r.standardized();
    if (r.isEmpty())
        return standardized();
    const double x0 = std::min(minX(), r.minX());
    const double y0 = std::min(minY(), r.minY());
    return {x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0};
}

Rect Rect::insetBy(double dx, double dy) const
{
    const Rect s = standardized();
    // A size that would drop below zero is held at 0 while the origin still moves: a 10-wide rect
    // inset by 8 gets x+8 and width 0.
    return {s.origin.x + dx, s.origin.y + dy, std::max(0.0, s.size.width - 2 * dx), std::max(0.0, s.size.height - 2 * dy)};
}

Rect Rect::inset(const EdgeInsets& insets) const
{
    const Rect s = standardized();
    return {s.origin.x + insets.left, s.origin.y + insets.top,
            std::max(0.0, s.size.width - insets.left - insets.right),
            std::max(0.0, s.size.height - insets.top - insets.bottom)};
}

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << ", " << p.y << ")"; }
std::ostream& operator<<(std::ostream& out, const Size& s) { return out << "(" << s.width << " x " << s.height << ")"; }

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.origin.x << ", " << r.origin.y << "; " << r.size.width << " x " << r.size.height << ")";
}

std::ostream& operator<<(std::ostream& out, const EdgeInsets& e)
{
    return out << "{" << e.top << ", " << e.left << ", " << e.bottom << ", " << e.right << "}";
}

} // namespace ui
