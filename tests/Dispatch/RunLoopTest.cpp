#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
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
    // Declared before the queue, so that they outlive its workers.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool release = false;
    ConcurrentQueue queue("test-concurrent", QualityOfService::userInitiated, -1);
    for (int i = 0; i < 4; ++i)
        queue.async([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        });
    // Four blocks that do not finish on their own all start only if each has a worker.
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 4; }));
    }
    EXPECT_EQ(queue.busyWorkers(), 4u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
}

namespace {
struct MainOnly {
    void touch() { DISPATCH_ASSERT_MAIN(); }
};
} // namespace

TEST(RunLoopDeathTest, MainThreadMemberCalledFromAnotherThreadAbortsNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(RunLoop::isMainThread());
    MainOnly object;
    object.touch(); // fine on the main thread
    EXPECT_DEATH(std::thread([&] { object.touch(); }).join(), "MainOnly::touch.* must run on the main thread");
}

TEST(RunLoopDeathTest, ABlockThrowingOnAWorkerQueueAbortsNamingTheQueue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto throwOn = [](std::unique_ptr<Queue> queue) {
        queue->async([] { throw std::runtime_error("out of luck"); });
        std::this_thread::sleep_for(std::chrono::seconds(10)); // the abort ends this first
    };
    EXPECT_DEATH(throwOn(std::make_unique<SerialQueue>("test-serial")), "queue \"test-serial\" threw: out of luck");
    EXPECT_DEATH(throwOn(std::make_unique<ConcurrentQueue>("test-concurrent", QualityOfService::utility, 0)),
                 "queue \"test-concurrent\" threw: out of luck");
}

TEST(QualityOfService, NiceValues)
{
    EXPECT_EQ(niceValueFor(QualityOfService::userInitiated, -1), 1);
    EXPECT_EQ(niceValueFor(QualityOfService::userInteractive, 0), 0);
    EXPECT_EQ(niceValueFor(QualityOfService::background, -15), 19);
}
