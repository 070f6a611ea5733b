#include "Platform/ImageLoader/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using imageloader::WorkerPool;

TEST(WorkerPool, RunsAtMostItsWorkersAtOnceAndDropsWhatHasNotStarted)
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int peak = 0;
    bool release = false;
    std::atomic<int> ran{0};
    std::thread releaser;
    {
        WorkerPool pool("test-pool", 2);
        for (int i = 0; i < 6; ++i)
            pool.async([&] {
                std::unique_lock lock(mutex);
                peak = std::max(peak, ++running);
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
                --running;
                ++ran;
            });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == 2; }));
        }
        EXPECT_EQ(pool.threads(), 2u);
        // Destroyed while two run and four wait: the two finish, the four never start.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard lock(mutex);
            release = true;
            changed.notify_all();
        });
    }
    releaser.join();
    EXPECT_EQ(peak, 2);
    EXPECT_EQ(ran.load(), 2);
}
