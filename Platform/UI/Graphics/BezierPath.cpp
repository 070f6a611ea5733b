/*
 * Builds paths as a list of move, line, cubic curve and close elements and replays them into
 * cairo. The shape factories standardise their rect first, so a negative width or height gives the
 * same shape as the positive one. To draw, stroke, fill and addClip hand the path to
 * GraphicsContext::current(). That context then calls appendTo and, for strokes,
 * applyStrokeAttributes. With no current context they do nothing.
 */
#include "Platform/UI/Graphics/BezierPath.h"

#include "Platform/UI/Graphics/GraphicsContext.h"

#include <cairo.h>

namespace ui {

namespace {

// Control-point distance of a cubic quarter circle of radius 1.
constexpr double kappa = 0.5522847498307936;

} // namespace

BezierPath BezierPath::rect(const Rect& rect)
{
    const Rect r = rect.standardized();
    BezierPath path;
    path.moveTo({r.minX(), r.minY()});
    path.addLineTo({r.maxX(), r.minY()});
    path.addLineTo({r.maxX(), r.maxY()});
    path.addLineTo({r.minX(), r.maxY()});
    path.close();
    return path;
}

BezierPath BezierPath::roundedRect(const Rect& rect, double cornerRadius)
{
    const Rect r = rect.standardized();
    // Example: a 100 x 40 rect with radius 30 gets radius 20, so the short sides become half
    // circles; a negative radius clamps to 0 and falls back to the plain rect.
    const double radius = std::clamp(cornerRadius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0)
        return BezierPath::rect(r);
    // Each corner is a quarter circle approximated by one cubic whose control points lie k along
    // the tangents from the arc's ends; radius 10 gives k ≈ 5.52.
    const double k = radius * kappa;
    const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    BezierPath path;
    // The outline starts just right of the top-left corner and runs clockwise on screen (y grows
    // downwards): top edge, top-right corner, right edge, and so on round.
    path.moveTo({x0 + radius, y0});
    path.addLineTo({x1 - radius, y0});
    path.addCurveTo({x1, y0 + radius}, {x1 - radius + k, y0}, {x1, y0 + radius - k});
    path.addLineTo({x1, y1 - radius});
    path.addCurveTo({x1 - radius, y1}, {x1, y1 - radius + k}, {x1 - radius + k, y1});
    path.addLineTo({x0 + radius, y1});
    path.addCurveTo({x0, y1 - radius}, {x0 + radius - k, y1}, {x0, y1 - radius + k});
    path.addLineTo({x0, y0 + radius});
    path.addCurveTo({x0 + radius, y0}, {x0, y0 + radius - k}, {x0 + radius - k, y0});
    path.close();
    return path;
}

BezierPath BezierPath::ovalInRect(const Rect& rect)
{
    const Rect r = rect.standardized();
    const double rx = r.width() / 2, ry = r.height() / 2;
    const double cx = r.midX(), cy = r.midY();
    const double kx = rx * kappa, ky = ry * kappa;
    BezierPath path;
    // Four quarter arcs from the rightmost point through bottom, left and top; control offsets
    // scale separately by rx and ry, so a non-square rect gives an ellipse.
    path.moveTo({cx + rx, cy});
    path.addCurveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    path.addCurveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    path.addCurveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    path.addCurveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    path.close();
    return path;
}

void BezierPath::moveTo(Point point)
{
    m_elements.push_back({ElementType::moveTo, point, {}, {}});
}

void BezierPath::addLineTo(Point point)
{
    m_elements.push_back({ElementType::lineTo, point, {}, {}});
}

void BezierPath::addCurveTo(Point end, Point control1, Point control2)
{
    m_elements.push_back({ElementType::curveTo, end, control1, control2});
}

void BezierPath::close()
{
    m_elements.push_back({ElementType::close, {}, {}, {}});
}

// Only the elements are dropped; line width, cap and join stay as set.
void BezierPath::removeAllPoints()
{
    m_elements.clear();
}

// Uses control points rather than the curve's extremes, so the box can be larger than the drawn
// curve but still encloses it; stroke width is not added.
Rect BezierPath::bounds() const
{
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](Point p) {
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
            return;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    for (const auto& e : m_elements) {
        if (e.type == ElementType::close)
            continue;
        add(e.point);
        if (e.type == ElementType::curveTo) {
            add(e.control1);
            add(e.control2);
        }
    }
    // With no points (no elements, or only close elements) the zero rect comes back; a single
    // point gives a zero-size rect at that point.
    return any ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

void BezierPath::appendTo(cairo_t* cr) const
{
    for (const auto& e : m_elements) {
        switch (e.type) {
        case ElementType::moveTo:
            cairo_move_to(cr, e.point.x, e.point.y);
            break;
        case ElementType::lineTo:
            cairo_line_to(cr, e.point.x, e.point.y); // acts as a move without a current point
            break;
        case ElementType::curveTo:
            // cairo takes both control points first and the end point last, the reverse of how
            // Element stores them.
            cairo_curve_to(cr, e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.point.x, e.point.y);
            break;
        case ElementType::close:
            cairo_close_path(cr);
            break;
        }
    }
}

// These settings stay in cairo's state after the stroke, so later strokes through the same cairo
// context start from them unless set again.
void BezierPath::applyStrokeAttributes(cairo_t* cr) const
{
    cairo_set_line_width(cr, m_lineWidth);
    switch (m_lineCap) {
    case LineCap::butt: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
    case LineCap::round: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
    case LineCap::square: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
    }
    switch (m_lineJoin) {
    case LineJoin::miter: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
    case LineJoin::round: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    case LineJoin::bevel: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    }
}

void BezierPath::stroke() const
{
    if (auto* context = GraphicsContext::current())
        context->strokePath(*this);
}

void BezierPath::fill() const
{
    if (auto* context = GraphicsContext::current())
        context->fillPath(*this);
}

// cairo keeps the clip until its state is restored, so wrap this in saveState/restoreState to undo
// it.
void BezierPath::addClip() const
{
    if (auto* context = GraphicsContext::current())
        context->clipToPath(*this);
}

} // namespace ui
