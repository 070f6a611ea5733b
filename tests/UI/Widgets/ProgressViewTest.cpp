#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Widgets/ProgressView.h"

#include <gtest/gtest.h>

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
