#pragma once

#include "Platform/UI/Views/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

// A control's state: normal is none of the flags.
enum class ControlState : unsigned {
    normal = 0,
    highlighted = 1u << 0, // a finger is on it
    disabled = 1u << 1,
    selected = 1u << 2,
};

enum class ControlEvent : std::uint32_t {
    touchDown = 1u << 0,
    touchDragInside = 1u << 2,
    touchDragOutside = 1u << 3,
    touchDragEnter = 1u << 4,
    touchDragExit = 1u << 5,
    touchUpInside = 1u << 6,
    touchUpOutside = 1u << 7,
    touchCancel = 1u << 8,
    valueChanged = 1u << 12,
    allTouchEvents = 0x0FFFu,
    allEvents = 0xFFFFFFFFu,
};

constexpr ControlState operator|(ControlState a, ControlState b)
{
    return static_cast<ControlState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool operator&(ControlState a, ControlState b)
{
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}
constexpr ControlEvent operator|(ControlEvent a, ControlEvent b)
{
    return static_cast<ControlEvent>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool operator&(ControlEvent a, ControlEvent b)
{
    return (static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)) != 0;
}

// A view that turns touches into control events and sends them to its targets.
//
// Tracking: the first touch that begins on an enabled control is tracked until it ends or is
// cancelled; meanwhile the control is tracking and highlighted. The control sends touchDown,
// then touchDragInside/Outside (with touchDragEnter/Exit when the finger crosses the bounds
// grown by `touchSlop` points), then touchUpInside/Outside or touchCancel. By the time the
// touch-up or cancel events are sent the control is no longer tracking or highlighted.
// A disabled control tracks nothing and passes touches on to its next responder.
//
// Target-action: actions run synchronously in the order added, for every event they were
// added for. Main thread only.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using TargetId = std::uint64_t;

    static constexpr double touchSlop = 70;

    static std::shared_ptr<Control> make(Rect frame = {})
    {
        auto control = View::create<Control>();
        control->setFrame(frame);
        return control;
    }

    TargetId addTarget(Action action, ControlEvent events);
    // Target-action with a target held weakly: the action is skipped (and dropped) once the
    // target is gone.
    template <typename T>
    TargetId addTarget(const std::shared_ptr<T>& target, void (T::*action)(Control&), ControlEvent events)
    {
        std::weak_ptr<T> weakTarget = target;
        return addTarget(
            [weakTarget, action](Control& sender) {
                if (auto strong = weakTarget.lock())
                    ((*strong).*action)(sender);
            },
            events);
    }
    void removeTarget(TargetId id);
    // The union of the events that some target listens to.
    ControlEvent allControlEvents() const;
    // Runs every action added for any of `events`, in the order added.
    void sendActionsForControlEvents(ControlEvent events);

    ControlState state() const;
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled); // disabling cancels a touch being tracked
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

protected:
    Control() = default;

    // Tracking hooks for subclasses. beginTracking answers whether to track the touch;
    // continueTracking whether to go on (NO ends tracking as if the touch had lifted, without
    // touch-up events); endTracking runs when the finger lifts (the touch is given) or
    // tracking stops early (none); cancelTracking when the touch is cancelled. isTracking()
    // and isHighlighted() are already false in endTracking and cancelTracking.
    virtual bool beginTracking(const Touch& touch) { return true; }
    virtual bool continueTracking(const Touch& touch) { return true; }
    virtual void endTracking(const Touch* touch) {}
    virtual void cancelTracking() {}
    // After enabled, selected or highlighted changed; redisplays by default.
    virtual void stateDidChange() { setNeedsDisplay(); }

private:
    struct Target {
        TargetId id;
        ControlEvent events;
        Action action;
    };

    const Touch* trackedTouch(const std::vector<Touch>& touches) const;
    bool isInsideWithSlop(const Touch& touch) const;
    void stopTracking();

    std::vector<Target> m_targets;
    TargetId m_nextTarget{1};
    bool m_enabled{true};
    bool m_selected{false};
    bool m_highlighted{false};
    bool m_tracking{false};
    bool m_touchInside{false};
    std::optional<int> m_trackedTouch;
};

} // namespace ui
