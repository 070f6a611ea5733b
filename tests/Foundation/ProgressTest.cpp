/*
 * Tests Progress. It checks that fractionCompleted follows the total and completed counts, that
 * observers receive every count and fraction change in order, and that setters running on two
 * threads leave a fraction that matches the final counts.
 */
#include "Platform/Foundation/Progress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using foundation::Progress;

TEST(Progress, FractionFollowsTheCounts)
{
    // A total of zero or below gives 0. Over-completion is not clamped: 150 of 100 is 1.5, and 12
    // of 300 is 0.04.
    const struct {
        std::int64_t total, completed;
        double fraction;
    } cases[] = {
        {0, 0, 0.0}, {0, 5, 0.0}, {300, 12, 0.04}, {300, 300, 1.0}, {100, 150, 1.5}, {-1, 5, 0.0},
    };
    for (const auto& c : cases) {
        Progress progress;
        progress.setTotalUnitCount(c.total);
        progress.setCompletedUnitCount(c.completed);
        EXPECT_EQ(progress.totalUnitCount(), c.total);
        EXPECT_EQ(progress.completedUnitCount(), c.completed);
        EXPECT_DOUBLE_EQ(progress.fractionCompleted(), c.fraction) << c.total << " " << c.completed;
    }
}

TEST(Progress, ObserversSeeEveryCountSetAndTheFractionAfterIt)
{
    auto progress = Progress::make();
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> events;
    progress->totalUnitCountObservable().observe(owner, [&](const std::int64_t& v) { events.push_back("total " + std::to_string(v)); });
    progress->fractionCompletedObservable().observe(owner, [&](const double& f) {
        // The counts are already stored when the fraction is delivered.
        events.push_back("fraction " + std::to_string(progress->completedUnitCount()) + "/" +
                         std::to_string(progress->totalUnitCount()) + "=" + std::to_string(f));
    });
    // Observing delivers the current values at once, giving "total 0" and "fraction 0/0". Setting
    // the total then delivers the total before the fraction.
    progress->setTotalUnitCount(4);
    progress->setCompletedUnitCount(1);
    // Setting the same completed count again still delivers the fraction a second time, so the
    // observers do not filter repeats.
    progress->setCompletedUnitCount(1);
    EXPECT_EQ(events, (std::vector<std::string>{"total 0", "fraction 0/0=0.000000", "total 4", "fraction 0/4=0.000000",
                                                "fraction 1/4=0.250000", "fraction 1/4=0.250000"}));
}

TEST(Progress, ConcurrentSetsLeaveAFractionThatMatchesTheCounts)
{
    Progress progress;
    std::thread totals([&] { for (int i = 1; i <= 2000; ++i) progress.setTotalUnitCount(i); });
    std::thread completed([&] { for (int i = 1; i <= 2000; ++i) progress.setCompletedUnitCount(i / 2); });
    totals.join();
    completed.join();
    // The final counts are 2000 and 2000/2 = 1000, so the fraction must be 0.5 however the two
    // threads interleaved.
    EXPECT_DOUBLE_EQ(progress.fractionCompleted(), 0.5);
}
