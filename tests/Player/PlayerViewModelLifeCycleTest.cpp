// Shutting the engine down: quit, an engine freed while mpv runs, and many engines in a row.
#include "EngineSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace enginetest;

namespace {

// Waits until the engines' queue has no worker left (idle workers end after a short time).
bool queueIdle(double seconds = 15.0)
{
    return waitUntil([] { return PlayerViewModel::queue().liveWorkers() == 0; }, seconds);
}

} // namespace

TEST(EngineLifeCycle, QuitTwiceBeforeShutdownSendsQuitTwiceAndNothingAfterwards)
{
    auto engine = headlessEngine();
    auto recorder = std::make_shared<Recorder>();
    CommandProbe probe(*engine);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    recorder->setHook([&](PlayerEventType code) {
        if (code != PlayerEventTypePause)
            return;
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    });
    engine->setDelegate(recorder);
    engine->pause();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return held;
    }));
    engine->quit();
    engine->quit();
    EXPECT_TRUE(engine->hasHandle()); // the loop has not taken the shutdown yet
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(waitUntil([&] { return !engine->hasHandle(); }));
    engine->quit();
    engine->stop();
    EXPECT_EQ(engine->tracks(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return probe.sawShutdown(); }));
    // Both quits ran before the handle went; the probe may still be reading their log lines.
    EXPECT_TRUE(waitUntil([&] { return probe.count("quit") >= 2; }));
    EXPECT_EQ(probe.count("quit"), 2u);
}

TEST(EngineLifeCycle, EngineFreedWhileRunningReleasesItsHandleAndLoop)
{
    ASSERT_TRUE(queueIdle());
    const std::size_t handles = PlayerViewModel::liveHandles();
    struct Case {
        const char* name;
        bool dropInsideDelegate;
    };
    for (const Case c : {Case{"dropped on the main thread", false}, Case{"dropped inside the delegate", true}}) {
        auto recorder = std::make_shared<Recorder>();
        {
            auto engine = headlessEngine();
            engine->setDelegate(recorder);
            engine->loadVideo(fixture("clip.mkv"));
            ASSERT_TRUE(recorder->waitFor(PlayerEventTypeProgress)) << c.name;
            if (c.dropInsideDelegate) {
                // The delegate becomes the last owner and lets go on the loop's thread.
                auto owner = std::make_shared<std::shared_ptr<PlayerViewModel>>(engine);
                recorder->setHook([owner](PlayerEventType) { owner->reset(); });
            }
        }
        EXPECT_TRUE(waitUntil([&] { return PlayerViewModel::liveHandles() == handles; })) << c.name;
        EXPECT_TRUE(waitUntil([] { return PlayerViewModel::queue().busyWorkers() == 0; })) << c.name;
        recorder->setHook({});
    }
}

TEST(EngineLifeCycle, TwoHundredEnginesLeaveNoHandleAndNoThreadBehind)
{
    ASSERT_TRUE(queueIdle());
    const std::size_t handles = PlayerViewModel::liveHandles();
    // A sanitizer's runtime starts a thread of its own with the process's first one: count after it.
    std::thread([] {}).join();
    const std::size_t threads = threadCount();
    constexpr int batches = 10;
    constexpr int perBatch = 20;
    for (int b = 0; b < batches; ++b) {
        std::vector<std::shared_ptr<PlayerViewModel>> engines;
        for (int i = 0; i < perBatch; ++i) {
            engines.push_back(headlessEngine());
            if (i % 4 == 0)
                engines.back()->loadVideo(fixture("clip.mkv"));
        }
        // Half are told to quit, the other half are simply let go.
        for (int i = 0; i < perBatch; i += 2)
            engines[i]->quit();
        ASSERT_TRUE(waitUntil([&] {
            for (int i = 0; i < perBatch; i += 2)
                if (engines[i]->hasHandle())
                    return false;
            return true;
        }, 30));
    }
    EXPECT_TRUE(waitUntil([&] { return PlayerViewModel::liveHandles() == handles; }, 30));
    EXPECT_TRUE(waitUntil([] { return PlayerViewModel::queue().busyWorkers() == 0; }, 30));
    EXPECT_TRUE(queueIdle());
    EXPECT_TRUE(waitUntil([&] { return threadCount() <= threads; }, 15)) << threadCount() << " threads, " << threads << " before";
}
