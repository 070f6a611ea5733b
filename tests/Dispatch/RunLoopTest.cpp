#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace dispatch;

TEST(RunLoop, PostedBlocksRunInOrderOnTheMainThread)
{
    std::vector<int> order;
    SerialQueue queue("test");
    for (int i = 0; i < 5; ++i)
        queue.async([&order, i] { mainQueue().async([&order, i] { EXPECT_TRUE(RunLoop::isMainThread()); order.push_back(i); }); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 5; }, 5.0));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunLoop, TimersFireByTheManualClockInDueOrder)
{
    ScopedManualClock clock;
    std::vector<int> fired;
    RunLoop::main().addTimer(0.5, [&] { fired.push_back(2); });
    RunLoop::main().addTimer(0.2, [&] { fired.push_back(1); });
    const TimerId cancelled = RunLoop::main().addTimer(0.3, [&] { fired.push_back(99); });
    RunLoop::main().cancelTimer(cancelled);
    clock.advance(0.1);
    EXPECT_TRUE(fired.empty());
    clock.advance(0.5);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST(ConcurrentQueue, EachLongRunningBlockGetsItsOwnWorker)
{
    ConcurrentQueue queue("test-concurrent", QualityOfService::userInitiated, -1);
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < 4; ++i)
        queue.async([&] { ++started; while (!release) std::this_thread::yield(); });
    while (started < 4)
        std::this_thread::yield();
    EXPECT_EQ(queue.busyWorkers(), 4u);
    release = true;
}

TEST(QualityOfService, NiceValues)
{
    EXPECT_EQ(niceValueFor(QualityOfService::userInitiated, -1), 1);
    EXPECT_EQ(niceValueFor(QualityOfService::userInteractive, 0), 0);
    EXPECT_EQ(niceValueFor(QualityOfService::background, -15), 19);
}
