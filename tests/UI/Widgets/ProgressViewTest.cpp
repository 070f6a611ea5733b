#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/UI/Graphics/DisplayChanges.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Widgets/ProgressView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

using namespace ui;

TEST(ProgressViewTest, ProgressIsClampedToZeroToOne)
{
    struct Case {
        float set;
        float expected;
    };
    const Case cases[] = {{0.25f, 0.25f}, {-1, 0}, {1.5f, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    auto view = ProgressView::make(ProgressViewStyle::bar);
    EXPECT_EQ(view->progressViewStyle(), ProgressViewStyle::bar);
    EXPECT_EQ(view->progress(), 0);
    for (const Case& c : cases) { // in order: not-a-number keeps the 1 before it
        view->setProgress(c.set);
        EXPECT_EQ(view->progress(), c.expected) << c.set;
    }
}

TEST(ProgressViewTest, FollowsTheFractionOfItsObservedProgress)
{
    auto view = ProgressView::make();
    auto progress = foundation::Progress::make();
    progress->setTotalUnitCount(10);
    progress->setCompletedUnitCount(3);
    view->setObservedProgress(progress);
    EXPECT_FLOAT_EQ(view->progress(), 0.3f); // the current fraction at once
    progress->setCompletedUnitCount(5);
    EXPECT_FLOAT_EQ(view->progress(), 0.5f);
    progress->setCompletedUnitCount(20); // more than the total: full
    EXPECT_FLOAT_EQ(view->progress(), 1.0f);
    progress->setTotalUnitCount(0); // no total: a fraction of 0
    EXPECT_FLOAT_EQ(view->progress(), 0.0f);

    // Sets on another thread reach the view on the main thread.
    std::thread([&] {
        progress->setTotalUnitCount(4);
        progress->setCompletedUnitCount(1);
    }).join();
    dispatch::RunLoop::main().drain();
    EXPECT_FLOAT_EQ(view->progress(), 0.25f);

    // A replaced progress is no longer followed.
    auto other = foundation::Progress::make();
    view->setObservedProgress(other);
    EXPECT_EQ(view->progress(), 0);
    progress->setCompletedUnitCount(4);
    EXPECT_EQ(view->progress(), 0);
    view->setObservedProgress(nullptr);
    other->setTotalUnitCount(2);
    other->setCompletedUnitCount(1);
    EXPECT_EQ(view->progress(), 0);
}

TEST(ProgressViewTest, DrawsTheDonePartOverTheTrack)
{
    auto view = ProgressView::make();
    view->setFrame({0, 0, 100, 4});
    view->setProgressTintColor(Color::white());
    view->setTrackTintColor(Color::fromRGB(1, 0, 0));
    view->setProgress(0.25f);
    auto image = Snapshot::image(*view, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->colorAt(0, 2), Color::white());
    EXPECT_EQ(image->colorAt(24, 2), Color::white());
    EXPECT_EQ(image->colorAt(25, 2), Color::fromRGB(1, 0, 0));
    EXPECT_EQ(image->colorAt(99, 0), Color::fromRGB(1, 0, 0));
}

// Its drawing is kept on screen, so while the bar moves to a value set with animation it asks
// to be drawn at every step; once there, or set without animation, or gone, its steps end.
TEST(ProgressViewTest, AnimatedSetAsksToBeDrawnAtEachStepUntilItArrives)
{
    dispatch::ScopedManualClock clock;
    auto& loop = dispatch::RunLoop::main();
    auto view = ProgressView::make();
    view->setProgress(0.9f, true);
    const double step = 1.0 / ProgressView::stepsPerSecond;
    const double end = clock->now() + ProgressView::animationDuration;
    float shown = view->presentationProgress();
    EXPECT_EQ(shown, 0);
    for (int steps = 1; clock->now() < end; ++steps) {
        view->clearNeedsDisplay();
        const std::uint64_t changes = DisplayChanges::count();
        clock.advance(step);
        EXPECT_TRUE(view->needsDisplay()) << "step " << steps;
        EXPECT_GT(DisplayChanges::count(), changes) << "step " << steps;
        EXPECT_GE(view->presentationProgress(), shown) << "step " << steps;
        shown = view->presentationProgress();
    }
    EXPECT_EQ(shown, 0.9f);
    clock.advance(step); // the step that sees it there, should the clock's rounding leave one
    view->clearNeedsDisplay();
    clock->advance(1.0);
    EXPECT_EQ(loop.drain(), 0u) << "no step once it has arrived";
    EXPECT_FALSE(view->needsDisplay());

    view->setProgress(0.2f, true);
    view->setProgress(0.5f);
    clock->advance(1.0);
    EXPECT_EQ(loop.drain(), 0u) << "no step after a set without animation";

    view->setProgress(0.1f, true);
    std::weak_ptr<ProgressView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired());
    clock->advance(1.0);
    EXPECT_EQ(loop.drain(), 0u) << "no step left behind by a bar that is gone";
}
