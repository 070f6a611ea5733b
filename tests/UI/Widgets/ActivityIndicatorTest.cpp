/*
 * Checks an activity indicator: whether it is hidden in each animation state, its intrinsic size
 * per style, a step counter driven by a manual clock, that it draws nothing while stopped, and
 * that it asks to be redrawn once per step through the main run loop. The manual clock moves only
 * when a test advances it, and draining the loop runs whatever that made due. inkedPixels renders
 * a scale-1 snapshot and counts pixels with any alpha, so an empty drawing gives 0.
 */
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Widgets/ActivityIndicatorView.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Dev/Snapshot.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Counts pixels of a scale-1 snapshot whose alpha is above zero.
int inkedPixels(ActivityIndicatorView& view)
{
    auto image = Snapshot::image(view, 1);
    int inked = 0;
    for (int x = 0; x < image->pixelWidth(); ++x)
        for (int y = 0; y < image->pixelHeight(); ++y)
            inked += image->colorAt(x, y).alpha > 0;
    return inked;
}

} // namespace

TEST(ActivityIndicatorTest, HiddenWhileStoppedUnlessToldOtherwise)
{
    struct Case {
        bool hidesWhenStopped;
        bool hiddenAtFirst, hiddenWhileAnimating, hiddenAfterStop;
    };
    // With hidesWhenStopped true the spinner is hidden before starting and after stopping; with
    // false it stays shown throughout.
    const Case cases[] = {{true, true, false, true}, {false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidesWhenStopped);
        auto spinner = ActivityIndicatorView::make(ActivityIndicatorViewStyle::medium);
        spinner->setHidesWhenStopped(c.hidesWhenStopped);
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_EQ(spinner->isHidden(), c.hiddenAtFirst);
        spinner->startAnimating();
        spinner->startAnimating(); // a second start changes nothing
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_EQ(spinner->isHidden(), c.hiddenWhileAnimating);
        spinner->stopAnimating();
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_EQ(spinner->isHidden(), c.hiddenAfterStop);
    }
    // The default style is expected at 20 x 20 and the large style at 37 x 37.
    EXPECT_EQ(ActivityIndicatorView::make()->intrinsicContentSize(), (Size{20, 20}));
    EXPECT_EQ(ActivityIndicatorView::make(ActivityIndicatorViewStyle::large)->intrinsicContentSize(), (Size{37, 37}));
}

TEST(ActivityIndicatorTest, SpinsWithTheClockAndDrawsNothingWhileStopped)
{
    dispatch::ScopedManualClock clock;
    auto spinner = ActivityIndicatorView::make();
    spinner->setFrame({0, 0, 20, 20});
    spinner->setColor(Color::white());
    spinner->setHidesWhenStopped(false); // shown while stopped: its drawing alone is empty
    EXPECT_EQ(inkedPixels(*spinner), 0);

    spinner->startAnimating();
    // While animating, the spinner inks more than 20 pixels of its 20 x 20 frame.
    EXPECT_GT(inkedPixels(*spinner), 20);
    EXPECT_EQ(spinner->currentStep(), 0);
    clock.advance(1.0 / ActivityIndicatorView::stepsPerSecond);
    EXPECT_EQ(spinner->currentStep(), 1);
    // spokeCount more steps brings the counter back to 1, since the step wraps around after a full
    // turn.
    clock.advance(ActivityIndicatorView::spokeCount / ActivityIndicatorView::stepsPerSecond);
    EXPECT_EQ(spinner->currentStep(), 1); // once round

    spinner->stopAnimating();
    EXPECT_EQ(inkedPixels(*spinner), 0);
}

// Its drawing is kept on screen, so while it spins it asks to be drawn at every step, and
// stops asking once stopped or gone.
TEST(ActivityIndicatorTest, AsksToBeDrawnAtEachStepWhileItSpins)
{
    dispatch::ScopedManualClock clock;
    auto& loop = dispatch::RunLoop::main();
    auto spinner = ActivityIndicatorView::make();
    spinner->startAnimating();
    for (int step = 1; step <= 3; ++step) {
        // Clears the flag first, so a set flag after draining can only come from the step timer.
        spinner->clearNeedsDisplay();
        loop.drain();
        EXPECT_FALSE(spinner->needsDisplay()) << "between steps";
        clock.advance(1.0 / ActivityIndicatorView::stepsPerSecond);
        loop.drain();
        EXPECT_TRUE(spinner->needsDisplay()) << "step " << step;
    }
    spinner->stopAnimating();
    spinner->clearNeedsDisplay();
    // A full second passes after stopping, and no redraw is expected.
    clock.advance(1.0);
    loop.drain();
    EXPECT_FALSE(spinner->needsDisplay()) << "stopped";

    spinner->startAnimating();
    std::weak_ptr<ActivityIndicatorView> weak = spinner;
    // Dropping the only reference frees the spinner even while animating; the pending step must
    // not keep it alive, and draining is then expected to run nothing.
    spinner.reset();
    EXPECT_TRUE(weak.expired());
    clock.advance(1.0);
    EXPECT_EQ(loop.drain(), 0u) << "no step left behind by a spinner that is gone";
}
