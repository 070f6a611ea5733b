// Commands and state reads on the main thread while the engines' loops report and destroy their
// handles. Run once more under ThreadSanitizer by scripts/test.
#include "EngineSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace enginetest;

namespace {

// Every command the views use, and the state reads, once.
void hammer(PlayerViewModel& engine, int round)
{
    engine.seek(static_cast<std::uint64_t>(round % 4));
    engine.pause();
    engine.resume();
    engine.jumpForward(1);
    engine.volumeUp(0.01);
    engine.brightnessDown(1);
    engine.useAudio("1");
    engine.useSubtitle("no");
    engine.keepaspect();
    engine.setSubtitleFont("DejaVu Sans");
    engine.applyOption({{"sub-font-size", "40"}});
    (void)engine.tracks();
    (void)engine.currentAudioID();
    (void)engine.volume();
    (void)engine.isPlaying();
    (void)engine.duration();
    if (const PlayerSeekableRanges ranges = engine.seekableRanges())
        for (const PlayerSeekableModel& r : *ranges)
            (void)r.description();
}

// Counts the progress reports of several engines.
class Reader final : public VideoPlayerDelegate {
public:
    void onPlayEvent(PlayerEventType code, const foundation::Dictionary&) override { progress += code == PlayerEventTypeProgress; }
    std::atomic<int> progress{0};
};

// mpv runs many times slower under ThreadSanitizer's interceptors: fewer engines, longer waits.
#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 2;
constexpr int kPerRound = 4;
#else
constexpr int kRounds = 4;
constexpr int kPerRound = 6;
#endif
constexpr double kPlayingTimeout = 120;

} // namespace

TEST(EngineConcurrency, CommandsRacingShutdownNeverReachADestroyedHandle)
{
    constexpr int rounds = kRounds;
    constexpr int perRound = kPerRound;
    const std::size_t handles = PlayerViewModel::liveHandles();
    for (int round = 0; round < rounds; ++round) {
        auto reader = std::make_shared<Reader>();
        std::vector<std::shared_ptr<PlayerViewModel>> engines;
        for (int i = 0; i < perRound; ++i) {
            engines.push_back(headlessEngine({{"cache", "yes"}}));
            engines.back()->setDelegate(reader);
            engines.back()->loadVideo(fixture("clip.mkv"));
        }
        ASSERT_TRUE(waitUntil([&] { return reader->progress > 3 * perRound; }, kPlayingTimeout));
        for (auto& engine : engines)
            hammer(*engine, round);
        // Another thread reads mpv through the handles all the while they are destroyed.
        std::atomic<int> reads{0};
        std::jthread sideReader([&reads, engines](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                for (const auto& engine : engines)
                    engine->withHandle([&](mpv_handle* mpv) {
                        double position = 0;
                        mpv_get_property(mpv, "time-pos", MPV_FORMAT_DOUBLE, &position);
                        ++reads;
                    });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const bool readerRan = waitUntil([&] { return reads > 0; });
        // Quit all, then keep commanding them until every loop has destroyed its handle.
        for (auto& engine : engines)
            engine->quit();
        int passes = 0;
        ASSERT_TRUE(waitUntil([&] {
            bool running = false;
            for (auto& engine : engines) {
                hammer(*engine, ++passes);
                running = running || engine->hasHandle();
            }
            return !running;
        }, kPlayingTimeout));
        sideReader.request_stop();
        sideReader.join();
        EXPECT_TRUE(readerRan);
        for (auto& engine : engines)
            hammer(*engine, 0);
    }
    // Engines let go while playing, with commands up to the last moment.
    {
        auto reader = std::make_shared<Reader>();
        std::vector<std::shared_ptr<PlayerViewModel>> engines;
        for (int i = 0; i < perRound; ++i) {
            engines.push_back(headlessEngine());
            engines.back()->setDelegate(reader);
            engines.back()->loadVideo(fixture("clip.mkv"));
        }
        ASSERT_TRUE(waitUntil([&] { return reader->progress > 3 * perRound; }, kPlayingTimeout));
        for (auto& engine : engines) {
            hammer(*engine, 1);
            engine.reset();
        }
    }
    EXPECT_TRUE(waitUntil([&] { return PlayerViewModel::liveHandles() == handles; }, kPlayingTimeout));
}
