/*
 * Implements the progress bar. setProgress stores the clamped target. When animated, it also
 * records where the bar was drawn and when the animation began, and a chain of one-shot main run
 * loop timers asks for display about stepsPerSecond times a second until animationFraction reaches
 * 1. presentationProgress eases from that start value to the target, so drawRect, which fills the
 * track and then the done part, shows the in-between value. setObservedProgress subscribes to a
 * Progress and passes each delivered fraction to setProgress without animation.
 */
#include "Platform/UI/Widgets/ProgressView.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Views/ViewAnimation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {

Color defaultTintColor()
{
    return Color::fromRGB(0.0, 122.0 / 255, 1.0);
}

Color defaultTrackColor()
{
    return Color::fromRGB(120.0 / 255, 120.0 / 255, 128.0 / 255, 0.2);
}

} // namespace

ProgressView::ProgressView(ProgressViewStyle style) : m_style(style) {}

ProgressView::~ProgressView()
{
    // Takes a pending step out of the main run loop. Its callback holds only a weak pointer.
    cancelStep();
}

void ProgressView::setProgressViewStyle(ProgressViewStyle style)
{
    m_style = style;
    setNeedsDisplay();
}

double ProgressView::animationFraction() const
{
    // Started at 10.0 and now 10.1, the fraction is 0.1 / 0.25 = 0.4. Values of 1 or more mean the
    // bar has arrived.
    return (dispatch::clock().now() - m_animationStart) / animationDuration;
}

float ProgressView::presentationProgress() const
{
    if (!m_animating)
        return m_progress;
    const double t = animationFraction();
    if (t >= 1)
        return m_progress;
    // Clamping at 0 keeps a clock reading earlier than the start from easing below the start
    // value.
    const double eased = ViewAnimation::ease(AnimationCurve::easeInOut, std::max(0.0, t));
    return static_cast<float>(m_animationFrom + (m_progress - m_animationFrom) * eased);
}

void ProgressView::setProgress(float progress, bool animated)
{
    DISPATCH_ASSERT_MAIN();
    if (std::isnan(progress))
        return;
    // This is read before the target is overwritten, so a set during an animation starts from
    // where the bar is drawn now. A bar drawn at 0.5 that is set to 0.2 moves from 0.5.
    const float from = presentationProgress();
    m_progress = std::clamp(progress, 0.0f, 1.0f);
    // An animated set to the value already drawn does not animate, and like any non-animated set
    // it ends a running animation.
    m_animating = animated && from != m_progress;
    if (m_animating) {
        m_animationFrom = from;
        m_animationStart = dispatch::clock().now();
        // A running chain of steps is kept; it reads the new start and source values on its next
        // step.
        if (!m_stepTimer)
            scheduleStep();
    } else {
        cancelStep();
    }
    setNeedsDisplay();
}

void ProgressView::scheduleStep()
{
    std::weak_ptr<View> weak = weakView();
    // Each step is a one-shot timer that schedules the next one. The weak pointer keeps the timer
    // from holding the view alive.
    m_stepTimer = dispatch::RunLoop::main().addTimer(1.0 / stepsPerSecond, [weak] {
        auto self = std::static_pointer_cast<ProgressView>(weak.lock());
        if (!self)
            return;
        // The id is cleared first, so setProgress and cancelStep see no pending timer while this
        // step runs.
        self->m_stepTimer = 0;
        if (!self->m_animating)
            return;
        // Once arrived, the animation flag is cleared before the last setNeedsDisplay, so that
        // drawing shows the exact target.
        if (self->animationFraction() >= 1)
            self->m_animating = false; // arrived: this drawing is the last
        else
            self->scheduleStep();
        self->setNeedsDisplay();
    });
}

void ProgressView::cancelStep()
{
    if (m_stepTimer)
        dispatch::RunLoop::main().cancelTimer(std::exchange(m_stepTimer, 0));
}

void ProgressView::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    setNeedsDisplay();
}

void ProgressView::setProgressTintColor(std::optional<Color> color)
{
    m_progressTint = color;
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(std::optional<Color> color)
{
    m_trackTint = color;
    setNeedsDisplay();
}

void ProgressView::setObservedProgress(std::shared_ptr<foundation::Progress> progress)
{
    // The old subscription is ended before the progress is replaced, so it delivers nothing
    // further here.
    m_observation.cancel();
    m_observation = {};
    m_observedProgress = std::move(progress);
    if (!m_observedProgress)
        return;
    std::weak_ptr<ProgressView> weakSelf = sharedAs<ProgressView>();
    // The raw pointer is only compared with the current observed progress, never dereferenced.
    const foundation::Progress* observed = m_observedProgress.get();
    m_observation = m_observedProgress->fractionCompletedObservable().observe(
        weakSelf,
        [observed](ProgressView& self, double fraction) {
            // A value queued before the observed progress was replaced is not shown.
            if (self.m_observedProgress.get() == observed)
                self.setProgress(static_cast<float>(fraction));
        },
        observe::Options{.skipFirst = false, .deliverOnMain = true});
}

void ProgressView::drawRect(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const Rect box = bounds();
    context->saveState();
    context->setFillColor(m_trackTint.value_or(defaultTrackColor()));
    context->fillRect(box);
    // A bar 200 wide at progress 0.25 fills 50 points.
    const double done = box.width() * std::clamp(presentationProgress(), 0.0f, 1.0f);
    // At zero progress, only the track is filled.
    if (done > 0) {
        context->setFillColor(m_progressTint.value_or(m_tintColor.value_or(defaultTintColor())));
        context->fillRect({box.minX(), box.minY(), done, box.height()});
    }
    context->restoreState();
}

} // namespace ui
