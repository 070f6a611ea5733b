#pragma once

#include "Platform/UI/Graphics/Geometry.h"

#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

// A path of straight and cubic segments with its stroke attributes: line width 1, butt caps and
// miter joins unless set. A plain copyable value. `stroke()` and `fill()` draw into
// `GraphicsContext::current()` with that context's stroke and fill colours (nothing without one).
class BezierPath {
public:
    enum class ElementType { moveTo, lineTo, curveTo, close };
    struct Element {
        ElementType type{ElementType::moveTo};
        Point point{};    // end point (unused for close)
        Point control1{}; // curveTo only
        Point control2{};
    };

    BezierPath() = default;
    static BezierPath rect(const Rect& rect);
    // Corner radius clamped to half the shorter side.
    static BezierPath roundedRect(const Rect& rect, double cornerRadius);
    static BezierPath ovalInRect(const Rect& rect);

    void moveTo(Point point);
    // Without a current point a line starts at its own end point and a curve at its first
    // control point.
    void addLineTo(Point point);
    void addCurveTo(Point end, Point control1, Point control2);
    void close();
    void removeAllPoints();

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    // Bounds of the points and control points, zero rect when empty.
    Rect bounds() const;

    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { m_lineWidth = width; }
    LineCap lineCap() const { return m_lineCap; }
    void setLineCap(LineCap cap) { m_lineCap = cap; }
    LineJoin lineJoin() const { return m_lineJoin; }
    void setLineJoin(LineJoin join) { m_lineJoin = join; }

    void stroke() const;
    void fill() const;
    // Intersects the current context's clip with the path.
    void addClip() const;

    // Appends the path to cairo's current path / sets cairo's line attributes from this path.
    void appendTo(cairo_t* cr) const;
    void applyStrokeAttributes(cairo_t* cr) const;

private:
    std::vector<Element> m_elements;
    double m_lineWidth{1};
    LineCap m_lineCap{LineCap::butt};
    LineJoin m_lineJoin{LineJoin::miter};
};

} // namespace ui
