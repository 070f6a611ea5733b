/*
 * Draws a spinner of spokeCount spokes, taking the brightest from the time elapsed on
 * dispatch::clock() since startAnimating. While it animates, a chain of one-shot main-run-loop
 * timers, each scheduling the next, asks for a redraw stepsPerSecond times a second. stopAnimating
 * clears the flag and cancels the pending timer. The timer holds the view weakly, so a destroyed
 * view ends the chain, and the destructor cancels any timer still pending.
 */
#include "Platform/UI/Widgets/ActivityIndicatorView.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : m_style(style)
{
    setUserInteractionEnabled(false);
    // hidesWhenStopped starts true, so a new stopped indicator starts hidden.
    setHidden(true); // stopped, and hidden while stopped
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style)
{
    m_style = style;
    // The style decides the intrinsic size, 20 or 37 points.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(Color color)
{
    m_color = color;
    setNeedsDisplay();
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    if (m_stepTimer)
        dispatch::RunLoop::main().cancelTimer(m_stepTimer);
}

void ActivityIndicatorView::startAnimating()
{
    // A second start keeps the original start time and adds no second timer, but still unhides.
    if (!m_animating) {
        m_animating = true;
        m_startTime = dispatch::clock().now();
        scheduleStep();
    }
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_stepTimer)
        dispatch::RunLoop::main().cancelTimer(std::exchange(m_stepTimer, 0));
    if (m_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While animating, the view stays visible; the setting applies at the next stop.
    if (!m_animating)
        setHidden(hides);
}

void ActivityIndicatorView::scheduleStep()
{
    // Held weakly so the pending timer does not keep the view alive.
    std::weak_ptr<View> weak = weakView();
    m_stepTimer = dispatch::RunLoop::main().addTimer(1.0 / stepsPerSecond, [weak] {
        auto self = std::static_pointer_cast<ActivityIndicatorView>(weak.lock());
        if (!self)
            return;
        // The timer has fired, so its id is no longer valid to cancel.
        self->m_stepTimer = 0;
        if (!self->m_animating)
            return;
        self->setNeedsDisplay();
        self->scheduleStep();
    });
}

int ActivityIndicatorView::currentStep() const
{
    if (!m_animating)
        return 0;
    // Clamped in case the clock reads earlier than the start. For example, 1.3 s × 8 = 10.4,
    // floored to 10, and 10 mod 8 = 2.
    const double elapsed = std::max(0.0, dispatch::clock().now() - m_startTime);
    return static_cast<int>(std::fmod(std::floor(elapsed * stepsPerSecond), spokeCount));
}

Size ActivityIndicatorView::intrinsicContentSize() const
{
    return m_style == ActivityIndicatorViewStyle::large ? Size{37, 37} : Size{20, 20};
}

void ActivityIndicatorView::drawRect(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !m_animating)
        return;
    const Rect box = bounds();
    const double radius = std::min(box.width(), box.height()) / 2;
    if (radius <= 0)
        return;
    const Point centre = box.center();
    const int brightest = currentStep();
    // Saved and restored so the stroke colour set per spoke does not stay on the context.
    context->saveState();
    for (int i = 0; i < spokeCount; ++i) {
        // The brightest spoke is fully opaque, the ones behind it fade out.
        const int behind = (brightest - i + spokeCount) % spokeCount;
        const double alpha = 1.0 - 0.75 * behind / (spokeCount - 1);
        const double angle = 2 * std::numbers::pi * i / spokeCount;
        // i = 0 points along (0, −1), and each next spoke turns 45°.
        const double dx = std::sin(angle), dy = -std::cos(angle);
        BezierPath spoke;
        // Spokes run from 45% to 85% of the radius, and are 22% of it wide.
        spoke.setLineWidth(radius * 0.22);
        spoke.setLineCap(LineCap::round);
        spoke.moveTo({centre.x + dx * radius * 0.45, centre.y + dy * radius * 0.45});
        spoke.addLineTo({centre.x + dx * radius * 0.85, centre.y + dy * radius * 0.85});
        context->setStrokeColor(m_color.withAlpha(m_color.alpha * alpha));
        context->strokePath(spoke);
    }
    context->restoreState();
}

} // namespace ui
