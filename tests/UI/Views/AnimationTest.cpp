#include <gtest/gtest.h>

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Views/View.h"

#include <functional>
#include <string>
#include <vector>

using namespace ui;

namespace {

struct AnimationTest : ::testing::Test {
    dispatch::ScopedManualClock clock;
    std::vector<std::string> log;

    std::function<void(bool)> done(std::string name)
    {
        return [this, name](bool finished) { log.push_back(name + (finished ? ":finished" : ":cut")); };
    }
    void TearDown() override { clock.advance(60); } // lets every animation end
};

} // namespace

TEST_F(AnimationTest, AlphaMovesOnTheClockWithTheDefaultCurve)
{
    auto view = View::make();
    View::animate(1.0, [&] { view->setAlpha(0); }, done("fade"));
    EXPECT_EQ(view->alpha(), 0);              // the model value is set at once
    EXPECT_EQ(view->presentationAlpha(), 1);  // the screen has not moved yet
    clock.advance(0.25);
    const double quarter = view->presentationAlpha();
    clock.advance(0.25);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-6); // ease in-out is symmetric
    EXPECT_GT(quarter, 0.75);                           // and slow at the start
    EXPECT_TRUE(log.empty());
    clock.advance(0.375);
    EXPECT_TRUE(log.empty());
    clock.advance(0.125);
    EXPECT_EQ(log, (std::vector<std::string>{"fade:finished"}));
    EXPECT_EQ(view->presentationAlpha(), 0);

    AnimationOptions linear;
    linear.curve = AnimationCurve::linear;
    View::animate(1.0, 0.5, linear, [&] { view->setAlpha(1); });
    clock.advance(0.5);
    EXPECT_EQ(view->presentationAlpha(), 0); // still in the delay
    clock.advance(0.25);
    EXPECT_NEAR(view->presentationAlpha(), 0.25, 1e-9);
}

TEST_F(AnimationTest, ALaterAnimationCutsTheEarlierOneShort)
{
    auto view = View::make();
    View::animate(1.0, [&] { view->setAlpha(0); }, done("out"));
    clock.advance(0.5);
    View::animate(1.0, [&] { view->setAlpha(1); }, done("in"));
    // The new animation starts where the screen was.
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-6);
    EXPECT_TRUE(log.empty()); // completions run on the run loop, not inside animate
    dispatch::RunLoop::main().drain();
    EXPECT_EQ(log, (std::vector<std::string>{"out:cut"}));
    clock.advance(0.625); // past the first animation's own end: nothing more of it
    EXPECT_EQ(log.size(), 1u);
    clock.advance(0.375);
    EXPECT_EQ(log, (std::vector<std::string>{"out:cut", "in:finished"}));
    EXPECT_EQ(view->presentationAlpha(), 1);

    // A plain set cuts a running animation too, and shows at once.
    View::animate(1.0, [&] { view->setAlpha(0.2); }, done("plain"));
    view->setAlpha(0.7);
    EXPECT_EQ(view->presentationAlpha(), 0.7);
    dispatch::RunLoop::main().drain();
    EXPECT_EQ(log.back(), "plain:cut");
}

TEST_F(AnimationTest, CompletionsRunInTheOrderTheAnimationsEnd)
{
    auto a = View::make();
    auto b = View::make();
    auto c = View::make();
    View::animate(0.3, [&] { a->setAlpha(0); }, done("long"));
    View::animate(0.1, [&] { b->setAlpha(0); }, done("short"));
    View::animate(0.2, [&] { b->setAlpha(1); c->setAlpha(0); }, done("pair"));
    View::animate(0.2, [&] { c->setAlpha(1); }, done("cutsPair"));
    View::animate(0, [&] { a->setAlpha(0.5); }, done("instant"));
    View::animate(0.5, [] {}, done("empty"));
    clock.advance(1.0);
    // "short" is cut by "pair", "long" by "instant"; an animation without changes completes at
    // once. "pair" loses its view c to "cutsPair" and so ends, not finished, when b ends.
    EXPECT_EQ(log, (std::vector<std::string>{"short:cut", "long:cut", "instant:finished", "empty:finished",
                                             "pair:cut", "cutsPair:finished"}));
    EXPECT_EQ(a->presentationAlpha(), 0.5);
    EXPECT_EQ(b->presentationAlpha(), 1);
}

TEST_F(AnimationTest, FadeInAndOutOfAnOverlay)
{
    // The show and hide of an overlay: visible when a show starts, hidden in a hide's completion.
    auto overlay = View::make();
    overlay->setHidden(true);
    auto show = [&](bool visible) {
        if (visible)
            overlay->setHidden(false);
        View::animate(visible ? 0.15 : 0.25, [&, visible] { overlay->setAlpha(visible ? 1.0 : 0.0); },
                      [&, visible](bool) { overlay->setHidden(!visible); });
    };
    show(true); // first show: alpha is already 1, fully visible at once
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_EQ(overlay->presentationAlpha(), 1);
    clock.advance(0.15);
    show(false);
    clock.advance(0.1);
    EXPECT_FALSE(overlay->isHidden()); // shown until the hide ends
    clock.advance(0.2);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->presentationAlpha(), 0);

    show(true); // after a finished hide it fades in from 0
    EXPECT_EQ(overlay->presentationAlpha(), 0);
    show(false); // cut short at once: the show's completion still un-hides, then the hide hides
    clock.advance(0.25);
    EXPECT_TRUE(overlay->isHidden());
}
