/*
 * Wraps a cairo context with a stack of fill colour, stroke colour and alpha kept beside cairo's
 * own save stack. It also keeps a per-thread stack of contexts, which current() reads. saveState
 * and restoreState move both stacks together, so colours set inside a save are undone by the
 * matching restore. Each fill and stroke clears cairo's current path first. It then sets the
 * source from the state colour times the state alpha.
 */
#include "Platform/UI/Graphics/GraphicsContext.h"

#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/Image.h"

#include <cairo.h>

#include <cmath>

namespace ui {

namespace {

// Holds raw pointers, so a context must leave the stack before it is destroyed; the destructor
// takes it off.
thread_local std::vector<GraphicsContext*> t_stack;

} // namespace

// cairo_reference raises the count and returns the same pointer; the destructor's cairo_destroy
// drops only this reference.
GraphicsContext::GraphicsContext(cairo_t* cr) : m_cr(cairo_reference(cr)) {}

GraphicsContext::~GraphicsContext()
{
    // A context that is still current is taken off the stack so nobody draws into a dead one.
    std::erase(t_stack, this);
    // Saves left open by whoever drew are closed, so the cairo context goes back to its owner as
    // it came.
    while (m_state.size() > 1)
        restoreState();
    cairo_destroy(m_cr);
}

GraphicsContext* GraphicsContext::current()
{
    return t_stack.empty() ? nullptr : t_stack.back();
}

void GraphicsContext::push(GraphicsContext& context)
{
    t_stack.push_back(&context);
}

// Pops whatever is on top, not a particular context; an empty stack is left alone.
void GraphicsContext::pop()
{
    if (!t_stack.empty())
        t_stack.pop_back();
}

void GraphicsContext::remove(GraphicsContext& context)
{
    std::erase(t_stack, &context);
}

void GraphicsContext::saveState()
{
    cairo_save(m_cr);
    // The new entry starts as a copy, so colours and alpha carry into the save until changed.
    m_state.push_back(m_state.back());
}

void GraphicsContext::restoreState()
{
    // The base entry is never popped, so m_state.back() is always valid.
    if (m_state.size() <= 1)
        return; // unbalanced restore: nothing to go back to
    cairo_restore(m_cr);
    m_state.pop_back();
}

void GraphicsContext::translate(double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return; // would put cairo into an error state for good
    cairo_translate(m_cr, dx, dy);
}

void GraphicsContext::scale(double sx, double sy)
{
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return; // a singular matrix would put cairo into an error state for good
    cairo_scale(m_cr, sx, sy);
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    const Rect r = rect.standardized();
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    // The clip can only shrink until restoreState undoes it.
    cairo_clip(m_cr);
}

void GraphicsContext::clipToPath(const BezierPath& path)
{
    cairo_new_path(m_cr);
    path.appendTo(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr);
}

void GraphicsContext::setFillColor(const Color& color)
{
    m_state.back().fill = color;
}

void GraphicsContext::setStrokeColor(const Color& color)
{
    m_state.back().stroke = color;
}

void GraphicsContext::setAlpha(double alpha)
{
    m_state.back().alpha = std::clamp(alpha, 0.0, 1.0);
}

void GraphicsContext::setSource(const Color& color)
{
    // Example: a fill alpha of 0.5 drawn under a state alpha of 0.4 paints at 0.2.
    cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha * m_state.back().alpha);
}

void GraphicsContext::fillRect(const Rect& rect)
{
    const Rect r = rect.standardized();
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    setSource(m_state.back().fill);
    cairo_fill(m_cr);
}

void GraphicsContext::clearRect(const Rect& rect)
{
    const Rect r = rect.standardized();
    // The CLEAR operator is set inside its own save/restore, so later drawing goes back to the
    // previous operator.
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void GraphicsContext::strokeRect(const Rect& rect, double lineWidth)
{
    if (lineWidth <= 0)
        return;
    const Rect r = rect.standardized();
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    // Width and join stay set on cairo after this call; the cap is left as it was.
    cairo_set_line_width(m_cr, lineWidth);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    setSource(m_state.back().stroke);
    cairo_stroke(m_cr);
}

void GraphicsContext::fillPath(const BezierPath& path)
{
    // An empty path returns before the current path is cleared or anything is drawn.
    if (path.isEmpty())
        return;
    cairo_new_path(m_cr);
    path.appendTo(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    setSource(m_state.back().fill);
    cairo_fill(m_cr);
}

void GraphicsContext::strokePath(const BezierPath& path)
{
    if (path.isEmpty() || path.lineWidth() <= 0)
        return;
    cairo_new_path(m_cr);
    path.appendTo(m_cr);
    path.applyStrokeAttributes(m_cr);
    setSource(m_state.back().stroke);
    cairo_stroke(m_cr);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect)
{
    const Rect r = rect.standardized();
    // Zero-size targets or images return early, which also keeps the scale below from dividing by
    // zero.
    if (r.size.width <= 0 || r.size.height <= 0 || image.pixelWidth() <= 0 || image.pixelHeight() <= 0)
        return;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    // The clip keeps the padded pattern, which extends past the image without end, inside the
    // rect.
    cairo_clip(m_cr);
    cairo_translate(m_cr, r.origin.x, r.origin.y);
    // Maps image pixels onto the rect: a 200 x 100 image into a 50 x 50 rect scales by 0.25 across
    // and 0.5 down.
    cairo_scale(m_cr, r.size.width / image.pixelWidth(), r.size.height / image.pixelHeight());
    cairo_set_source_surface(m_cr, image.surface(), 0, 0);
    // Pad so a stretched image keeps solid edges instead of fading into its surroundings.
    cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
    // Only the state alpha applies; the fill colour plays no part in images.
    cairo_paint_with_alpha(m_cr, m_state.back().alpha);
    cairo_restore(m_cr);
}

} // namespace ui
