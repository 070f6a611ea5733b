#pragma once

#include <algorithm>
#include <cmath>
#include <iosfwd>

namespace ui {

// Plain geometry in points. y grows downwards; a rect's origin is its top-left corner.

struct Point {
    double x{0};
    double y{0};

    friend bool operator==(const Point&, const Point&) = default;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
};

struct Size {
    double width{0};
    double height{0};

    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top{0};
    double left{0};
    double bottom{0};
    double right{0};

    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// Edges are read from the standardised rect, so a negative width or height spans leftwards
// or upwards from the origin.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double midX() const { return origin.x + size.width / 2; }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width == 0 || size.height == 0; }

    // The left and top edges belong to the rect, the right and bottom ones do not.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    // The overlap of two rects; an empty rect at the origin when they do not overlap.
    Rect intersection(const Rect& r) const;
    Rect unionWith(const Rect& r) const;
    Rect standardized() const { return {minX(), minY(), width(), height()}; }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const;
    Rect inset(const EdgeInsets& insets) const;

    friend bool operator==(const Rect& a, const Rect& b) { return a.origin == b.origin && a.size == b.size; }
};

enum class Axis { horizontal, vertical };

// For test messages and logs: "(x, y)", "(w x h)", "(x, y; w x h)", "{top, left, bottom, right}".
std::ostream& operator<<(std::ostream& out, const Point& p);
std::ostream& operator<<(std::ostream& out, const Size& s);
std::ostream& operator<<(std::ostream& out, const Rect& r);
std::ostream& operator<<(std::ostream& out, const EdgeInsets& e);

} // namespace ui
