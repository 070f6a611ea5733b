// Commands and state reads on the main thread while the engines' loops report and destroy their
// handles. Run once more under ThreadSanitizer by scripts/test.
#include "EngineSupport.h"

#include <gtest/gtest.h>

#include <atomic>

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

// A delegate that reads the engine's state back on the loop thread, as a careless view would.
class Reader final : public VideoPlayerDelegate {
public:
    void onPlayEvent(PlayerEventType code, const foundation::Dictionary&) override { ++events; }
    std::atomic<int> events{0};
};

} // namespace

TEST(EngineConcurrency, CommandsRacingShutdownNeverReachADestroyedHandle)
{
    constexpr int rounds = 4;
    constexpr int perRound = 6;
    const std::size_t handles = PlayerViewModel::liveHandles();
    for (int round = 0; round < rounds; ++round) {
        auto reader = std::make_shared<Reader>();
        std::vector<std::shared_ptr<PlayerViewModel>> engines;
        for (int i = 0; i < perRound; ++i) {
            engines.push_back(headlessEngine({{"cache", "yes"}}));
            engines.back()->setDelegate(reader);
            engines.back()->loadVideo(fixture("clip.mkv"));
        }
        ASSERT_TRUE(waitUntil([&] { return reader->events > 20 * perRound; }));
        for (auto& engine : engines)
            hammer(*engine, round);
        // Quit all, then keep commanding them until every loop has destroyed its handle.
        for (auto& engine : engines)
            engine->quit();
        int passes = 0;
        ASSERT_TRUE(waitUntil([&] {
            bool running = false;
            for (auto& engine : engines) {
                hammer(*engine, ++passes);
                running = running || engine->mpv();
            }
            return !running;
        }, 30));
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
        ASSERT_TRUE(waitUntil([&] { return reader->events > 10 * perRound; }));
        for (auto& engine : engines) {
            hammer(*engine, 1);
            engine.reset();
        }
    }
    EXPECT_TRUE(waitUntil([&] { return PlayerViewModel::liveHandles() == handles; }, 30));
}
