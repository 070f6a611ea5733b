/*
 * Implements the recogniser state machine shared by all gesture subclasses. Touch delivery records
 * each touch in m_touches before calling the subclass hook, and only while the state is possible,
 * began or changed. Subclasses then move the state through setState(), which asks the delegate,
 * runs the recognition handler and calls the targets. sequenceDidEnd() or reset() brings it back
 * to possible and keeps the last centroid.
 */
#include "Platform/UI/Views/GestureRecognizer.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Views/View.h"

namespace ui {

GestureRecognizer::TargetId GestureRecognizer::addTarget(Action action)
{
    // The id is consumed even for an empty action, so ids stay unique. The empty action is not
    // stored, and removing its id does nothing.
    const TargetId id = m_nextTarget++;
    if (action)
        m_targets.emplace(id, std::move(action));
    return id;
}

void GestureRecognizer::removeTarget(TargetId id) { m_targets.erase(id); }

void GestureRecognizer::setEnabled(bool enabled)
{
    DISPATCH_ASSERT_MAIN();
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Only disabling with touches active does anything further: began or changed becomes cancelled
    // and runs the actions. Then every tracked touch is dropped and the state returns to possible.
    if (enabled || m_touches.empty())
        return;
    if (m_state == GestureRecognizerState::began || m_state == GestureRecognizerState::changed)
        setState(GestureRecognizerState::cancelled);
    reset();
}

Point GestureRecognizer::locationInView(const View* inView) const
{
    // Points are kept in root coordinates, so a view converts from the root the touches came from.
    const Point p = m_touches.empty() ? m_lastLocation : centroid();
    if (!inView)
        return p;
    auto root = m_root.lock();
    return inView->convertPointFromView(p, root.get());
}

Point GestureRecognizer::centroid() const
{
    if (m_touches.empty())
        return m_lastLocation;
    Point sum;
    for (const auto& [id, touch] : m_touches)
        sum = sum + touch.location;
    // The mean of the tracked touches; touches at 0,0 and 10,20 give 5,10.
    return sum * (1.0 / static_cast<double>(m_touches.size()));
}

bool GestureRecognizer::wantsTouch(const Touch& touch)
{
    // Without a view or while disabled the recogniser takes no touch; otherwise the delegate, if
    // any, decides.
    if (!m_enabled || !view())
        return false;
    if (auto d = delegate())
        return d->gestureRecognizerShouldReceiveTouch(*this, touch);
    return true;
}

namespace {
// After ended, cancelled or failed the subclass hooks stop, but touches are still recorded and
// removed.
bool inFlight(GestureRecognizerState s)
{
    return s == GestureRecognizerState::possible || s == GestureRecognizerState::began
        || s == GestureRecognizerState::changed;
}
} // namespace

void GestureRecognizer::deliverBegan(const Touch& touch)
{
    // Recorded before the hook, so numberOfTouches() in touchBegan already counts this touch. An
    // existing id is overwritten.
    m_touches[touch.id] = touch;
    m_root = touch.root;
    if (inFlight(m_state))
        touchBegan(touch);
}

void GestureRecognizer::deliverMoved(const Touch& touch)
{
    // A touch this recogniser never began, such as one the delegate refused, is ignored.
    auto it = m_touches.find(touch.id);
    if (it == m_touches.end())
        return;
    it->second = touch;
    if (inFlight(m_state))
        touchMoved(touch);
}

void GestureRecognizer::deliverEnded(const Touch& touch)
{
    auto it = m_touches.find(touch.id);
    if (it == m_touches.end())
        return;
    it->second = touch;
    if (inFlight(m_state))
        touchEnded(touch);
    // Taken before the erase, so the last location still includes the finger that lifts.
    m_lastLocation = centroid();
    m_touches.erase(touch.id);
}

void GestureRecognizer::deliverCancelled(const Touch& touch)
{
    auto it = m_touches.find(touch.id);
    if (it == m_touches.end())
        return;
    it->second = touch;
    if (inFlight(m_state))
        touchCancelled(touch);
    m_lastLocation = centroid();
    m_touches.erase(touch.id);
}

void GestureRecognizer::touchCancelled(const Touch&)
{
    // Cancelling an active gesture runs the actions; a still-possible one fails silently.
    if (m_state == GestureRecognizerState::began || m_state == GestureRecognizerState::changed)
        setState(GestureRecognizerState::cancelled);
    else if (m_state == GestureRecognizerState::possible)
        setState(GestureRecognizerState::failed);
}

void GestureRecognizer::sequenceDidEnd()
{
    // Assigned directly rather than through setState(), so no actions run; reset() then returns to
    // possible anyway.
    if (m_state == GestureRecognizerState::possible)
        m_state = GestureRecognizerState::failed;
    reset();
}

void GestureRecognizer::failBecauseOtherRecognized()
{
    // Only a still-possible recogniser is affected, and without actions; one already active keeps
    // its state.
    if (m_state == GestureRecognizerState::possible)
        m_state = GestureRecognizerState::failed;
}

void GestureRecognizer::reset()
{
    // The centroid must be read before the touches are cleared, or it would fall back to the old
    // last location.
    m_lastLocation = centroid();
    m_touches.clear();
    m_state = GestureRecognizerState::possible;
}

void GestureRecognizer::setState(GestureRecognizerState state)
{
    DISPATCH_ASSERT_MAIN();
    using S = GestureRecognizerState;
    const S from = m_state;
    switch (state) {
    case S::began:
    case S::ended:
        // Reaching ended straight from possible, as a tap does, gets the same delegate check and
        // handler call as began.
        if (from == S::possible) {
            if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
                m_state = S::failed;
                return;
            }
            m_state = state;
            // Keeps the recogniser alive through handlers and actions that may drop it.
            auto self = weak_from_this().lock();
            if (m_onRecognized)
                m_onRecognized(*this);
            runActions();
            return;
        }
        // Any other source state, such as failed or cancelled, leaves the state unchanged.
        if (state == S::ended && (from == S::began || from == S::changed)) {
            m_state = state;
            runActions();
        }
        return;
    case S::changed:
    case S::cancelled:
        if (from == S::began || from == S::changed) {
            m_state = state;
            runActions();
        }
        return;
    case S::failed:
        // Failing runs no actions, and is accepted only from possible.
        if (from == S::possible)
            m_state = state;
        return;
    case S::possible:
        reset();
        return;
    }
}

void GestureRecognizer::runActions()
{
    // A copy: an action may add or remove targets.
    const auto targets = m_targets;
    for (const auto& [id, action] : targets)
        action(*this);
}

} // namespace ui
