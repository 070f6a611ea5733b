/*
 * Checks that a WorkerPool runs no more blocks at once than its workers and drops queued blocks
 * when it is destroyed. Six blocks go to a two-worker pool, and each running block waits until
 * released. The pool is destroyed while four blocks still wait, and a separate thread releases the
 * two running blocks only after those four have been dropped.
 */
#include "Platform/ImageLoader/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using imageloader::WorkerPool;

TEST(WorkerPool, RunsAtMostItsWorkersAtOnceAndDropsWhatHasNotStarted)
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int peak = 0;
    int dropped = 0; // blocks released without running
    bool release = false;
    std::atomic<int> ran{0};
    // Counts a block's release in `dropped` unless the block ran.
    struct Token {
        // Each block owns one Token through a shared_ptr. Its destructor adds to dropped when the
        // block is destroyed without having run, and wakes the waiters either way.
        Token(std::mutex& m, std::condition_variable& c, int& d) : mutex(m), changed(c), dropped(d) {}
        std::mutex& mutex;
        std::condition_variable& changed;
        int& dropped;
        bool ran{false};
        ~Token()
        {
            std::lock_guard lock(mutex);
            if (!ran)
                ++dropped;
            changed.notify_all();
        }
    };
    std::thread releaser;
    {
        WorkerPool pool("test-pool", 2);
        for (int i = 0; i < 6; ++i)
            pool.async([&, token = std::make_shared<Token>(mutex, changed, dropped)] {
                std::unique_lock lock(mutex);
                token->ran = true;
                peak = std::max(peak, ++running);
                changed.notify_all();
                // The 10 s bound keeps a missed release from hanging the test.
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
                --running;
                ++ran;
            });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == 2; }));
        }
        EXPECT_EQ(pool.threads(), 2u);
        // Destroyed while two run and four wait: the two are released once the destructor has
        // dropped the four, so these never start.
        releaser = std::thread([&] {
            std::unique_lock lock(mutex);
            // Releases only once four tokens have been dropped, which happens inside the pool's
            // destructor.
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return dropped == 4; }));
            release = true;
            changed.notify_all();
        });
    }
    // Joined after the pool is gone, so every count below is final.
    releaser.join();
    EXPECT_EQ(peak, 2);
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(dropped, 4);
}
