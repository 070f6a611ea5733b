/*
 * Drives a Control with injected touches and checks the control events it sends, its tracking,
 * highlight and state values, disabling, and how targets are registered, run and removed. Fixture
 * places the control in a root Recorder view and registers one action per touch event; each action
 * writes the event name to log, joining an enter or exit onto the preceding drag entry, and
 * records isTracking at that moment. TouchInjector delivers the touches from the root, and the
 * Recorder counts any that reach it.
 */
#include "Platform/UI/Widgets/Control.h"
#include "Platform/UI/Views/TouchInjector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

// Joins the names of the set flags with "+" in table order, so touchDown together with
// touchUpInside gives "down+upInside".
std::string eventNames(ControlEvent events)
{
    static const std::pair<ControlEvent, const char*> names[] = {
        {ControlEvent::touchDown, "down"},         {ControlEvent::touchDragInside, "dragInside"},
        {ControlEvent::touchDragOutside, "dragOutside"}, {ControlEvent::touchDragEnter, "enter"},
        {ControlEvent::touchDragExit, "exit"},     {ControlEvent::touchUpInside, "upInside"},
        {ControlEvent::touchUpOutside, "upOutside"}, {ControlEvent::touchCancel, "cancel"},
    };
    std::string out;
    for (const auto& [event, name] : names)
        if (events & event)
            out += (out.empty() ? "" : "+") + std::string(name);
    return out;
}

// A view that records the touches that reach it through the responder chain.
class Recorder : public View {
protected:
    Recorder() = default;

public:
    static std::shared_ptr<Recorder> make() { return View::create<Recorder>(); }
    void touchesBegan(const std::vector<Touch>&) override { ++began; }
    void touchesEnded(const std::vector<Touch>&) override { ++ended; }
    int began{0};
    int ended{0};
};

struct Fixture {
    Fixture()
    {
        root->setFrame({0, 0, 400, 400});
        control->setFrame({100, 100, 50, 50});
        root->addSubview(control);
        // One target per event, so each sent event calls its own action with its own name.
        for (ControlEvent event : {ControlEvent::touchDown, ControlEvent::touchDragInside, ControlEvent::touchDragOutside,
                                   ControlEvent::touchDragEnter, ControlEvent::touchDragExit, ControlEvent::touchUpInside,
                                   ControlEvent::touchUpOutside, ControlEvent::touchCancel})
            control->addTarget(
                [this, event](Control& sender) {
                    // One entry per sent group; groups of one move are joined.
                    if (!log.empty() && lastMove && (event == ControlEvent::touchDragEnter || event == ControlEvent::touchDragExit))
                        log.back() += "+" + eventNames(event);
                    else
                        log.push_back(eventNames(event));
                    // Remembers a drag, so an enter or exit sent right after it during the same
                    // move is appended to that drag's entry.
                    lastMove = event == ControlEvent::touchDragInside || event == ControlEvent::touchDragOutside;
                    states.push_back(sender.isTracking());
                },
                event);
    }
    std::shared_ptr<Recorder> root = Recorder::make();
    std::shared_ptr<Control> control = Control::make();
    std::vector<std::string> log;
    std::vector<bool> states; // tracking when each event was sent
    // True when the last sent event was a drag inside or outside.
    bool lastMove{false};
};

} // namespace

TEST(ControlTest, TouchesBecomeControlEventsAndTrackingState)
{
    struct Step {
        TouchPhase phase;
        Point at;
        bool inside{true}; // where a move lands: within the bounds grown by the slop
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> events;
    };
    const Point inside{125, 125};
    const Point farAway{390, 390}; // beyond the 70-point slop
    const Point nearOutside{160, 125}; // outside the bounds, inside the slop
    // nearOutside lies 10 points past the right edge at 150, within the slop, so it still counts
    // as inside; farAway lies beyond it and sends dragOutside with exit.
    const Case cases[] = {
        {"tap", {{TouchPhase::began, inside}, {TouchPhase::ended, inside}}, {"down", "upInside"}},
        {"lift within the slop",
         {{TouchPhase::began, inside}, {TouchPhase::moved, nearOutside}, {TouchPhase::ended, nearOutside}},
         {"down", "dragInside", "upInside"}},
        {"drag out and lift",
         {{TouchPhase::began, inside}, {TouchPhase::moved, farAway, false}, {TouchPhase::ended, farAway}},
         {"down", "dragOutside+exit", "upOutside"}},
        {"drag out and back",
         {{TouchPhase::began, inside}, {TouchPhase::moved, farAway, false}, {TouchPhase::moved, inside}, {TouchPhase::ended, inside}},
         {"down", "dragOutside+exit", "dragInside+enter", "upInside"}},
        {"cancelled", {{TouchPhase::began, inside}, {TouchPhase::cancelled, inside}}, {"down", "cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        TouchInjector touches(f.root);
        for (const Step& step : c.steps) {
            // A touch down starts tracking and highlights the control at once.
            switch (step.phase) {
            case TouchPhase::began:
                touches.began(1, step.at);
                EXPECT_TRUE(f.control->isTracking());
                EXPECT_TRUE(f.control->isHighlighted());
                EXPECT_EQ(f.control->state(), ControlState::highlighted);
                break;
            case TouchPhase::moved: {
                touches.moved(1, step.at);
                // Highlighting follows whether the move landed inside the slop-grown bounds.
                EXPECT_EQ(f.control->isTouchInside(), step.inside);
                EXPECT_EQ(f.control->isHighlighted(), step.inside);
                break;
            }
            case TouchPhase::ended: touches.ended(1, step.at); break;
            // A cancelled touch needs no point.
            case TouchPhase::cancelled: touches.cancelled(1); break;
            default: break;
            }
        }
        EXPECT_EQ(f.log, c.events);
        // After every case tracking has stopped and the state is back to normal.
        EXPECT_FALSE(f.control->isTracking());
        EXPECT_EQ(f.control->state(), ControlState::normal);
        // Touch-up and cancel are sent once tracking has stopped.
        ASSERT_FALSE(f.states.empty());
        EXPECT_FALSE(f.states.back());
        // root is the next responder, so a zero count shows the control did not forward the
        // touches.
        EXPECT_EQ(f.root->began, 0) << "the control keeps its touches";
    }
}

TEST(ControlTest, ADisabledControlPassesTouchesOnAndDisablingCancelsTracking)
{
    Fixture f;
    TouchInjector touches(f.root);
    // A disabled control reports the disabled state.
    f.control->setEnabled(false);
    EXPECT_EQ(f.control->state(), ControlState::disabled);
    touches.tap({125, 125});
    EXPECT_TRUE(f.log.empty());
    // A disabled control does not take the touch, so the tap's begin and end both reach root.
    EXPECT_EQ(f.root->began, 1);
    EXPECT_EQ(f.root->ended, 1);

    f.control->setEnabled(true);
    touches.began(1, {125, 125});
    // Disabling mid-touch stops tracking and sends cancel; the later touch end sends nothing more.
    f.control->setEnabled(false);
    EXPECT_FALSE(f.control->isTracking());
    EXPECT_FALSE(f.control->isHighlighted());
    touches.ended(1, {125, 125});
    EXPECT_EQ(f.log, (std::vector<std::string>{"down", "cancel"}));
}

TEST(ControlTest, TargetsRunInOrderAndAreRemovedOrDroppedWithTheirTarget)
{
    struct Target {
        void onEvent(Control&) { ++calls; }
        int calls{0};
    };
    auto control = Control::make();
    std::vector<int> order;
    // One action can listen to several events; actions run in the order they were added.
    control->addTarget([&](Control&) { order.push_back(1); }, ControlEvent::valueChanged | ControlEvent::touchUpInside);
    // addTarget returns an id that removeTarget uses later.
    const auto second = control->addTarget([&](Control&) { order.push_back(2); }, ControlEvent::valueChanged);
    auto target = std::make_shared<Target>();
    // The target object is held weakly, as its expiry after reset below shows.
    control->addTarget(target, &Target::onEvent, ControlEvent::valueChanged);

    control->sendActionsForControlEvents(ControlEvent::valueChanged);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(target->calls, 1);
    EXPECT_TRUE(control->allControlEvents() & ControlEvent::touchUpInside);

    control->removeTarget(second);
    std::weak_ptr<Target> gone = target;
    target.reset();
    order.clear();
    control->sendActionsForControlEvents(ControlEvent::valueChanged);
    EXPECT_EQ(order, (std::vector<int>{1}));
    // The released object was not kept alive by the control, and its action no longer runs.
    EXPECT_TRUE(gone.expired());

    // An action that removes a later target keeps that one from running.
    auto other = Control::make();
    Control::TargetId later = 0;
    other->addTarget([&](Control& sender) { sender.removeTarget(later); }, ControlEvent::valueChanged);
    // The id is assigned before the send, and the first action captures it by reference, so it
    // removes this target.
    later = other->addTarget([&](Control&) { ADD_FAILURE() << "removed target ran"; }, ControlEvent::valueChanged);
    other->sendActionsForControlEvents(ControlEvent::valueChanged);
}
