/*
 * Tests the dispatch layer. It covers blocks posted from a serial queue onto the main queue,
 * timers driven by a manual clock, bounded draining of posted blocks, and one worker for each
 * long-running block on a concurrent queue. It also covers aborts from main-thread assertions and
 * from blocks that throw, and the nice value chosen for a quality of service. Several tests drive
 * the shared RunLoop::main(), so they end with what they added either run or drained.
 */
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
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
    // runUntil runs the main loop until the predicate holds, giving up after 5.0. The ASSERT stops
    // the test before the order is compared if that time runs out.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 5; }, 5.0));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunLoop, TimersFireByTheManualClockInDueOrder)
{
    // Timers follow this clock only while the guard lives, so they fire when advance() moves it
    // and not with real time.
    ScopedManualClock clock;
    std::vector<int> fired;
    RunLoop::main().addTimer(0.5, [&] { fired.push_back(2); });
    RunLoop::main().addTimer(0.2, [&] { fired.push_back(1); });
    const TimerId cancelled = RunLoop::main().addTimer(0.3, [&] { fired.push_back(99); });
    // The timer is cancelled before the clock moves, so 99 never shows up in fired.
    RunLoop::main().cancelTimer(cancelled);
    clock.advance(0.1);
    // At 0.1 nothing is due yet, because the earliest timer is at 0.2.
    EXPECT_TRUE(fired.empty());
    clock.advance(0.5);
    // The clock now stands at 0.6, so both remaining timers are due. They fire by due time (0.2,
    // then 0.5), not in the order they were added.
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST(RunLoop, DrainPostedRunsWhatBlocksPostButNoTimerAndEndsAtItsLimit)
{
    ScopedManualClock clock;
    std::vector<int> ran;
    // A timer with a zero interval is due at once, yet drainPosted leaves it alone:
    // pendingTimers() is still 1 afterwards.
    RunLoop::main().addTimer(0, [&] { ran.push_back(99); }); // due, but not a posted block
    mainQueue().async([&] {
        ran.push_back(1);
        // join() makes the second post happen while block 1 is still running, so the drain must
        // also pick up blocks posted during it.
        std::thread([&] { mainQueue().async([&] { ran.push_back(2); }); }).join();
    });
    // true means the posted queue ran empty within the limit of 10.
    EXPECT_TRUE(RunLoop::main().drainPosted(10));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(RunLoop::main().pendingTimers(), 1u);
    // drain() is called so the due timer does not stay on the shared main loop for later tests.
    RunLoop::main().drain();

    // A block that queues itself again ends the drain at the limit, not by itself (it would
    // after 20 s).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // again captures itself by reference and posts itself each time it runs, until giveUp. The
    // queue therefore never empties by itself within the 0.1 limit.
    std::function<void()> again = [&] {
        if (std::chrono::steady_clock::now() < giveUp)
            mainQueue().async(again);
    };
    mainQueue().async(again);
    // false means the limit ended the drain with work still queued. That work is exactly one
    // block, because each run posts one.
    EXPECT_FALSE(RunLoop::main().drainPosted(0.1));
    EXPECT_EQ(RunLoop::main().pendingBlocks(), 1u);
    // After this change, running the queued block posts at most a no-op, so the following drain()
    // ends long before giveUp.
    again = [] {};
    RunLoop::main().drain();
}

TEST(ConcurrentQueue, EachLongRunningBlockGetsItsOwnWorker)
{
    // Declared before the queue, so that they outlive its workers.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool release = false;
    // The arguments -1 and userInitiated match the first case of the NiceValues test below.
    ConcurrentQueue queue("test-concurrent", QualityOfService::userInitiated, -1);
    for (int i = 0; i < 4; ++i)
        queue.async([&] {
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            // wait_for releases the mutex while waiting, so all four blocks can hold it in turn.
            // The 10 s bound keeps a failure from hanging the run.
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        });
    // Four blocks that do not finish on their own all start only if each has a worker.
    {
        std::unique_lock lock(mutex);
        // If the queue ran fewer than four workers at once, started would stop below 4 and this
        // wait would time out after 10 s.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 4; }));
    }
    // All four workers are still inside their blocks, waiting for release.
    EXPECT_EQ(queue.busyWorkers(), 4u);
    {
        std::lock_guard lock(mutex);
        // release is set under the mutex so that no block can check the predicate and then miss
        // the notify that follows.
        release = true;
    }
    // The blocks wake, see release and return before the queue goes out of scope.
    changed.notify_all();
}

namespace {
struct MainOnly {
    // The assertion inside a named member lets the death test check that the abort message names
    // MainOnly::touch.
    void touch() { DISPATCH_ASSERT_MAIN(); }
};
} // namespace

TEST(RunLoopDeathTest, MainThreadMemberCalledFromAnotherThreadAbortsNamingIt)
{
    // gtest's threadsafe style re-runs the test binary for the death test, which suits a process
    // that already has worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(RunLoop::isMainThread());
    MainOnly object;
    object.touch(); // fine on the main thread
    // .* allows any signature text between the member name and the rest of the message.
    EXPECT_DEATH(std::thread([&] { object.touch(); }).join(), "MainOnly::touch.* must run on the main thread");
}

TEST(RunLoopDeathTest, ABlockThrowingOnAWorkerQueueAbortsNamingTheQueue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sleep keeps the child alive long enough for the worker's abort to end it. Returning
    // normally instead would make EXPECT_DEATH fail.
    const auto throwOn = [](std::unique_ptr<Queue> queue) {
        queue->async([] { throw std::runtime_error("out of luck"); });
        std::this_thread::sleep_for(std::chrono::seconds(10)); // the abort ends this first
    };
    // The message carries the queue's label and the exception's what() text, for serial and
    // concurrent queues alike.
    EXPECT_DEATH(throwOn(std::make_unique<SerialQueue>("test-serial")), "queue \"test-serial\" threw: out of luck");
    EXPECT_DEATH(throwOn(std::make_unique<ConcurrentQueue>("test-concurrent", QualityOfService::utility, 0)),
                 "queue \"test-concurrent\" threw: out of luck");
}

TEST(QualityOfService, NiceValues)
{
    // These three cases fix the nice value for three pairs of a quality of service and a second
    // argument.
    EXPECT_EQ(niceValueFor(QualityOfService::userInitiated, -1), 1);
    EXPECT_EQ(niceValueFor(QualityOfService::userInteractive, 0), 0);
    EXPECT_EQ(niceValueFor(QualityOfService::background, -15), 19);
}
