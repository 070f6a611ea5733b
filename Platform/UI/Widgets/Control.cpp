/*
 * Keeps targets in a vector under increasing ids and runs their actions for matching event bits.
 * The touch handlers drive one tracked touch: touchesBegan starts tracking if the control is
 * enabled and beginTracking agrees. Moves update whether the touch is inside and send drag events.
 * An end or cancel first stops tracking, then calls the subclass hook, then sends events. Every
 * handler that can send events holds a shared pointer to the control, because an action may drop
 * its last owner.
 */
#include "Platform/UI/Widgets/Control.h"

#include "Platform/Dispatch/RunLoop.h"
#include <algorithm>

namespace ui {

Control::TargetId Control::addTarget(Action action, ControlEvent events)
{
    // Ids start at 1, so 0 names no target and removing it does nothing.
    if (!action)
        return 0;
    const TargetId id = m_nextTarget++;
    m_targets.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeTarget(TargetId id)
{
    std::erase_if(m_targets, [id](const Target& target) { return target.id == id; });
}

ControlEvent Control::allControlEvents() const
{
    // For example, targets for touchDown and touchUpInside give 0x41.
    std::uint32_t all = 0;
    for (const Target& target : m_targets)
        all |= static_cast<std::uint32_t>(target.events);
    return static_cast<ControlEvent>(all);
}

void Control::sendActionsForControlEvents(ControlEvent events)
{
    DISPATCH_ASSERT_MAIN();
    // Actions may add or remove targets, or drop the last owner of this control.
    auto self = sharedView();
    // Copies are taken first, so actions that add or remove targets do not disturb the loop.
    // Targets added during this call are not run until the next one.
    std::vector<std::pair<TargetId, Action>> due;
    for (const Target& target : m_targets)
        if (target.events & events)
            due.emplace_back(target.id, target.action);
    for (auto& [id, action] : due) {
        // Skips a target that an earlier action in this same call removed.
        const bool stillThere = std::any_of(m_targets.begin(), m_targets.end(),
                                            [id = id](const Target& target) { return target.id == id; });
        if (stillThere)
            action(*this);
    }
}

ControlState Control::state() const
{
    // For example, disabled and selected give 6.
    ControlState state = ControlState::normal;
    if (m_highlighted)
        state = state | ControlState::highlighted;
    if (!m_enabled)
        state = state | ControlState::disabled;
    if (m_selected)
        state = state | ControlState::selected;
    return state;
}

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Disabling mid-touch stops tracking, calls cancelTracking, then sends touchCancel, with the
    // control kept alive throughout.
    if (!enabled && m_tracking) {
        auto self = sharedView();
        stopTracking();
        cancelTracking();
        sendActionsForControlEvents(ControlEvent::touchCancel);
    }
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

const Touch* Control::trackedTouch(const std::vector<Touch>& touches) const
{
    if (!m_tracking || !m_trackedTouch)
        return nullptr;
    for (const Touch& touch : touches)
        if (touch.id == *m_trackedTouch)
            return &touch;
    return nullptr;
}

bool Control::isInsideWithSlop(const Touch& touch) const
{
    const Point p = touch.locationInView(this);
    // A negative inset grows the bounds by 70 points on every side, so a 100 × 44 control accepts
    // points in a 240 × 184 area.
    return bounds().insetBy(-touchSlop, -touchSlop).contains(p);
}

void Control::stopTracking()
{
    m_tracking = false;
    m_trackedTouch.reset();
    // A highlight turned off here also calls stateDidChange.
    setHighlighted(false);
}

void Control::touchesBegan(const std::vector<Touch>& touches)
{
    if (!m_enabled) {
        View::touchesBegan(touches);
        return;
    }
    // Further touches are ignored until the tracked one ends.
    if (m_tracking || touches.empty())
        return; // one touch at a time; the others are swallowed
    auto self = sharedView();
    const Touch touch = touches.front();
    // A refused touch leaves the control untouched and untracked.
    if (!beginTracking(touch))
        return;
    m_tracking = true;
    m_trackedTouch = touch.id;
    m_touchInside = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::touchDown);
}

void Control::touchesMoved(const std::vector<Touch>& touches)
{
    // Once tracking, moves are still handled even if the control is disabled.
    if (!m_enabled && !m_tracking) {
        View::touchesMoved(touches);
        return;
    }
    const Touch* found = trackedTouch(touches);
    if (!found)
        return;
    auto self = sharedView();
    const Touch touch = *found;
    const bool wasInside = m_touchInside;
    m_touchInside = isInsideWithSlop(touch);
    setHighlighted(m_touchInside);
    // Called after the highlight update, and the drag events go out even when it answers false.
    const bool keepTracking = continueTracking(touch);
    ControlEvent events = m_touchInside ? ControlEvent::touchDragInside : ControlEvent::touchDragOutside;
    if (m_touchInside != wasInside)
        events = events | (m_touchInside ? ControlEvent::touchDragEnter : ControlEvent::touchDragExit);
    sendActionsForControlEvents(events);
    // Rechecked because an action may already have stopped tracking, for example by disabling the
    // control.
    if (!keepTracking && m_tracking) {
        stopTracking();
        endTracking(nullptr);
    }
}

void Control::touchesEnded(const std::vector<Touch>& touches)
{
    if (!m_enabled && !m_tracking) {
        View::touchesEnded(touches);
        return;
    }
    const Touch* found = trackedTouch(touches);
    if (!found)
        return;
    auto self = sharedView();
    const Touch touch = *found;
    // Computed from the lifting point before tracking stops, and it picks touchUpInside or
    // touchUpOutside.
    m_touchInside = isInsideWithSlop(touch);
    stopTracking();
    endTracking(&touch);
    sendActionsForControlEvents(m_touchInside ? ControlEvent::touchUpInside : ControlEvent::touchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>& touches)
{
    if (!m_enabled && !m_tracking) {
        View::touchesCancelled(touches);
        return;
    }
    // Only a cancel that includes the tracked touch ends tracking.
    if (!trackedTouch(touches))
        return;
    auto self = sharedView();
    stopTracking();
    cancelTracking();
    sendActionsForControlEvents(ControlEvent::touchCancel);
}

} // namespace ui
