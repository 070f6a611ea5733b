/*
 * Drives touches through a view tree, with every entry point going through send. At began, send
 * records the finger in m_touches by id, along with the recognisers it collected. Each later phase
 * goes first to those recognisers and then to the hit view, unless a recogniser has cancelled the
 * view's touch. Each recogniser gets a handler that calls onRecognized, which fails the other
 * still-possible recognisers sharing the touch. On ended or cancelled, release ends the sequence
 * of recognisers left with no touches.
 */
#include "Platform/UI/Views/TouchInjector.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Views/GestureRecognizer.h"
#include "Platform/UI/Views/View.h"

#include <algorithm>

namespace ui {

TouchInjector::TouchInjector(View& root) : m_root(root.weakView()) {}
TouchInjector::TouchInjector(const std::shared_ptr<View>& root) : m_root(root) {}

TouchInjector::~TouchInjector()
{
    // Recognisers still holding a touch lose their handler here, since it captures this injector.
    for (auto& [id, active] : m_touches)
        for (auto& r : active.recognizers)
            r->setRecognitionHandler({});
}

void TouchInjector::began(int id, Point location, std::optional<double> timestamp) { send(id, TouchPhase::began, location, timestamp); }
void TouchInjector::moved(int id, Point location, std::optional<double> timestamp) { send(id, TouchPhase::moved, location, timestamp); }
void TouchInjector::ended(int id, Point location, std::optional<double> timestamp) { send(id, TouchPhase::ended, location, timestamp); }
void TouchInjector::ended(int id, std::optional<double> timestamp) { send(id, TouchPhase::ended, std::nullopt, timestamp); }
void TouchInjector::cancelled(int id, std::optional<double> timestamp) { send(id, TouchPhase::cancelled, std::nullopt, timestamp); }

void TouchInjector::tap(Point location, std::optional<double> timestamp)
{
    // Both events share a given timestamp; with none, each reads the clock separately.
    began(0, location, timestamp);
    ended(0, location, timestamp);
}

void TouchInjector::drag(Point from, Point to, int steps, double startTime, double stepSeconds)
{
    // Fewer than one step becomes one, so the division never divides by zero. Example: steps 4
    // gives fractions 0.25, 0.5, 0.75 and 1, so the last move lands exactly on `to`.
    steps = std::max(1, steps);
    began(0, from, startTime);
    for (int i = 1; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        moved(0, from + (to - from) * f, startTime + i * stepSeconds);
    }
    ended(0, to, startTime + steps * stepSeconds);
}

void TouchInjector::send(int id, TouchPhase phase, std::optional<Point> location, std::optional<double> timestamp)
{
    DISPATCH_ASSERT_MAIN();
    auto root = m_root.lock();
    if (!root)
        return;
    const double now = timestamp.value_or(dispatch::clock().now());

    if (phase == TouchPhase::began) {
        if (m_touches.count(id))
            return; // already down: a second began for the same finger is ignored
        const Point at = location.value_or(Point{});
        auto hit = root->hitTest(at);
        if (!hit)
            return;
        Active active;
        // previousLocation starts at the down point, so the first move's delta is measured from
        // where the finger went down.
        active.touch = Touch{id, TouchPhase::began, at, now, hit, root, at};
        // Walks from the hit view up to the root, so deeper views' recognisers come first, and
        // each view's come in the order added.
        for (std::shared_ptr<View> v = hit; v; v = v->superview())
            for (auto& r : v->gestureRecognizers())
                if (r->wantsTouch(active.touch))
                    active.recognizers.push_back(r);
        for (auto& r : active.recognizers)
            r->setRecognitionHandler([this](GestureRecognizer& g) { onRecognized(g); });
        // These are copied, and the entry is stored before delivery, because deliverBegan may
        // recognise and run onRecognized, which searches m_touches for this id.
        const auto recognizers = active.recognizers;
        const Touch touch = active.touch;
        m_touches.emplace(id, std::move(active));
        for (auto& r : recognizers)
            r->deliverBegan(touch);
        // Looked up again because a recognition during deliverBegan may already have cleared
        // deliverToView through cancelViewTouch.
        auto it = m_touches.find(id);
        if (it != m_touches.end() && it->second.deliverToView)
            hit->touchesBegan({touch});
        return;
    }

    auto it = m_touches.find(id);
    if (it == m_touches.end())
        return;
    Touch& t = it->second.touch;
    // previousLocation takes the last location even when no new point is given, so ended or
    // cancelled without a point reports no movement.
    t.previousLocation = t.location;
    if (location)
        t.location = *location;
    t.phase = phase;
    t.timestamp = now;
    const Touch touch = t;
    const auto recognizers = it->second.recognizers;
    for (auto& r : recognizers) {
        // Recognisers for which isTracking is false for this id get no further events of it.
        if (!r->isTracking(id))
            continue;
        switch (phase) {
        case TouchPhase::moved:
        case TouchPhase::stationary:
            r->deliverMoved(touch);
            break;
        case TouchPhase::ended:
            r->deliverEnded(touch);
            break;
        case TouchPhase::cancelled:
            r->deliverCancelled(touch);
            break;
        case TouchPhase::began:
            break;
        }
    }
    // Found again, since a delivery above may have run onRecognized and cleared deliverToView.
    it = m_touches.find(id);
    const bool toView = it != m_touches.end() && it->second.deliverToView;
    // toView is read before the entry is erased, so the view still gets its ended or cancelled.
    // Erasing comes before release so that release's scan no longer counts this touch.
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
        if (it != m_touches.end())
            m_touches.erase(it);
        release(recognizers);
    }
    if (!toView)
        return;
    // The view is held weakly; if it is gone since began, it gets nothing.
    auto view = touch.view.lock();
    if (!view)
        return;
    switch (phase) {
    case TouchPhase::moved:
    case TouchPhase::stationary:
        view->touchesMoved({touch});
        break;
    case TouchPhase::ended:
        view->touchesEnded({touch});
        break;
    case TouchPhase::cancelled:
        view->touchesCancelled({touch});
        break;
    case TouchPhase::began:
        break;
    }
}

// Recognisers left without touches end their sequence and return to possible.
void TouchInjector::release(const std::vector<std::shared_ptr<GestureRecognizer>>& recognizers)
{
    for (auto& r : recognizers) {
        // A recogniser still holding another finger keeps its sequence going.
        if (r->numberOfTouches() != 0)
            continue;
        const bool stillUsed = std::any_of(m_touches.begin(), m_touches.end(), [&](const auto& entry) {
            const auto& rs = entry.second.recognizers;
            return std::find(rs.begin(), rs.end(), r) != rs.end();
        });
        // The handler stays while any other active touch lists the recogniser, so a recognition
        // there still reaches onRecognized.
        if (!stillUsed)
            r->setRecognitionHandler({});
        r->sequenceDidEnd();
    }
}

void TouchInjector::onRecognized(GestureRecognizer& recognizer)
{
    // For each touch the recogniser tracks, that touch's other recognisers still in possible fail,
    // and the view's touch is cancelled once if the recogniser cancels touches in view.
    for (auto& [id, active] : m_touches) {
        if (!recognizer.isTracking(id))
            continue;
        for (auto& other : active.recognizers)
            if (other.get() != &recognizer && other->state() == GestureRecognizerState::possible)
                other->failBecauseOtherRecognized();
        if (recognizer.cancelsTouchesInView() && active.deliverToView)
            cancelViewTouch(active);
    }
}

void TouchInjector::cancelViewTouch(Active& active)
{
    // Cleared first, so later phases of this touch skip the view and a second recognition does not
    // cancel it again.
    active.deliverToView = false;
    Touch cancelled = active.touch;
    cancelled.phase = TouchPhase::cancelled;
    if (auto view = cancelled.view.lock())
        view->touchesCancelled({cancelled});
}

} // namespace ui
