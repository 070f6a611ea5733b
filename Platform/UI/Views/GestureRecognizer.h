#pragma once

#include "Platform/UI/Graphics/Geometry.h"
#include "Platform/UI/Views/GestureRecognizerDelegate.h"
#include "Platform/UI/Views/Touch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ui {

class GestureRecognizer;
class View;

enum class GestureRecognizerState {
    possible = 0,
    began = 1,
    changed = 2,
    ended = 3,
    cancelled = 4,
    failed = 5,
    recognized = ended,
};

// A recogniser attached to a view sees the touches that hit that view or one of its
// descendants before the view does. Its actions run on the main thread, synchronously, at
// each reported state change: began, changed, ended (recognised) and
// cancelled. When one recogniser begins or recognises, the others that share its touches and
// are still possible fail. Main thread only.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    using TargetId = std::uint64_t;

    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Target-action: every target runs, in the order added.
    TargetId addTarget(Action action);
    void removeTarget(TargetId id);

    GestureRecognizerState state() const { return m_state; }
    std::shared_ptr<View> view() const { return m_view.lock(); }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled); // disabling a recogniser in flight cancels it

    // When the recogniser begins or recognises, the view's touches are cancelled (on by
    // default); off, the view keeps receiving them.
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }

    // Weak; none by default.
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }

    // The centroid of the recogniser's touches in `inView`'s coordinates (nullptr: the root's);
    // after the touches ended, where they were last.
    Point locationInView(const View* inView) const;
    std::size_t numberOfTouches() const { return m_touches.size(); }

    // Used by touch delivery (TouchInjector).
    void attachToView(std::weak_ptr<View> view) { m_view = std::move(view); }
    bool wantsTouch(const Touch& touch);
    void deliverBegan(const Touch& touch);
    void deliverMoved(const Touch& touch);
    void deliverEnded(const Touch& touch);
    void deliverCancelled(const Touch& touch);
    bool isTracking(int touchId) const { return m_touches.count(touchId) != 0; }
    // After the last touch of a sequence: a still-possible recogniser fails, then every
    // recogniser returns to possible.
    void sequenceDidEnd();
    // Another recogniser of the same touches began or recognised.
    void failBecauseOtherRecognized();
    // Set by touch delivery: runs when this recogniser begins or recognises.
    void setRecognitionHandler(std::function<void(GestureRecognizer&)> handler) { m_onRecognized = std::move(handler); }
    bool hasRecognized() const { return m_state == GestureRecognizerState::began || m_state == GestureRecognizerState::changed || m_state == GestureRecognizerState::ended; }

protected:
    GestureRecognizer() = default;

    // Subclass hooks; the touch is already recorded (touches(), locationInView()).
    virtual void touchBegan(const Touch& touch) {}
    virtual void touchMoved(const Touch& touch) {}
    virtual void touchEnded(const Touch& touch) {}
    virtual void touchCancelled(const Touch& touch);
    // Back to possible: subclasses clear their own state and call the base.
    virtual void reset();

    // Moves the state machine. began and ended from possible ask the delegate first
    // (gestureRecognizerShouldBegin); a NO fails instead. Actions run for began, changed,
    // ended and cancelled.
    void setState(GestureRecognizerState state);
    const std::map<int, Touch>& touches() const { return m_touches; }
    Point centroid() const; // root coordinates
    std::weak_ptr<View> rootOfTouches() const { return m_root; }

private:
    void runActions();

    GestureRecognizerState m_state{GestureRecognizerState::possible};
    std::weak_ptr<View> m_view;
    std::weak_ptr<View> m_root;
    bool m_enabled{true};
    bool m_cancelsTouchesInView{true};
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::map<TargetId, Action> m_targets;
    TargetId m_nextTarget{1};
    std::map<int, Touch> m_touches; // active touches by id
    Point m_lastLocation;           // root coordinates, when no touch is active
    std::function<void(GestureRecognizer&)> m_onRecognized;
};

} // namespace ui
