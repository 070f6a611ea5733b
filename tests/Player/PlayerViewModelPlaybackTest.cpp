// The engine against real mpv, on the media that the build makes with ffmpeg.
#include "EngineSupport.h"
#include "Support/LoopbackServer.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Graphics/Layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace enginetest;
using foundation::Dictionary;

namespace {

class EnginePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(fixture("clip.mkv"))) << fixture("clip.mkv");
        // Handles of earlier tests are destroyed just after their engines see the shutdown.
        ASSERT_TRUE(waitUntil([] { return PlayerViewModel::liveHandles() == 0; }));
    }
    void TearDown() override
    {
        if (engine) {
            EXPECT_TRUE(shutDown(*engine));
        }
    }

    // Starts the clip and waits until mpv knows its duration (and so its tracks).
    void start(Dictionary extra = Dictionary::object())
    {
        engine = headlessEngine(std::move(extra));
        engine->setDelegate(recorder);
        engine->loadVideo(fixture("clip.mkv"));
        engine->play();
        ASSERT_TRUE(recorder->waitFor(PlayerEventTypeDuration));
    }
    bool positionNear(double seconds, double tolerance = 0.5)
    {
        return waitUntil([&] { return std::abs(doubleProperty(*engine, "time-pos") - seconds) <= tolerance; });
    }

    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<PlayerViewModel> engine;
};

std::vector<PlayerTrackType> typesOf(const std::vector<PlayerTrackModel>& tracks)
{
    std::vector<PlayerTrackType> types;
    for (const PlayerTrackModel& t : tracks)
        types.push_back(t.type());
    return types;
}

std::vector<std::string> descriptionsOf(const std::vector<PlayerTrackModel>& tracks)
{
    std::vector<std::string> texts;
    for (const PlayerTrackModel& t : tracks)
        texts.push_back(t.description());
    return texts;
}

// A one-line subtitle file in the temporary folder, named after this process and `n`.
std::string temporarySubtitle(int n)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("velmora-sub" + std::to_string(n) + "-" + std::to_string(::getpid()) + ".srt")).string();
    std::ofstream(path) << "1\n00:00:00,000 --> 00:00:04,000\nFile " << n << "\n";
    return path;
}

// The external files of the current file's subtitle tracks, in track order.
std::vector<std::string> externalSubtitles(const PlayerViewModel& engine)
{
    std::vector<std::string> files;
    const int count = std::atoi(property(engine, "track-list/count").c_str());
    for (int i = 0; i < count; ++i) {
        const std::string track = "track-list/" + std::to_string(i) + "/";
        if (property(engine, (track + "type").c_str()) == "sub" && property(engine, (track + "external").c_str()) == "yes")
            files.push_back(property(engine, (track + "external-filename").c_str()));
    }
    return files;
}

// Holds the engine's loop in its first report of one code until the test releases it (or ten
// seconds pass, times kWaitScale), so that mpv's later events wait for what the test does
// meanwhile. The loop is held once; the gate releases it when it goes, also on a failed assertion.
class LoopGate {
public:
    explicit LoopGate(PlayerEventType code) : m_code(code) {}
    ~LoopGate() { release(); }
    LoopGate(const LoopGate&) = delete;
    LoopGate& operator=(const LoopGate&) = delete;

    // For Recorder::setHook: runs on the loop's thread.
    std::function<void(PlayerEventType)> hook() const
    {
        return [state = m_state, code = m_code](PlayerEventType reported) {
            if (reported != code)
                return;
            std::unique_lock lock(state->mutex);
            if (std::exchange(state->held, true))
                return;
            state->changed.wait_for(lock, std::chrono::duration<double>(10.0 * kWaitScale), [&] { return state->released; });
        };
    }
    // Whether the loop came to the gate within the usual limit.
    bool waitHeld() const
    {
        return waitUntil([&] {
            std::lock_guard lock(m_state->mutex);
            return m_state->held;
        });
    }
    void release() const
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held{false};
        bool released{false};
    };
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    const PlayerEventType m_code;
};

// Plays `engine` from `seconds` to its end, then pauses it there as mpv does a file it keeps
// open, with the loop held by `gate` in that pause's report: the next file cannot count as
// loaded until the gate is let go.
void pauseAtTheEndHeld(PlayerViewModel& engine, Recorder& recorder, std::uint64_t seconds, const LoopGate& gate)
{
    engine.seek(seconds);
    ASSERT_TRUE(recorder.waitFor(PlayerEventTypeEndOfFile));
    recorder.setHook(gate.hook());
    int yes = 1;
    ASSERT_TRUE(setProperty(engine, "pause", MPV_FORMAT_FLAG, &yes));
    ASSERT_TRUE(gate.waitHeld());
}

} // namespace

TEST_F(EnginePlayback, StartupOptionsAreSetOnTheHandle)
{
    auto layer = ui::MetalLayer::make();
    engine = PlayerViewModel::make(layer);
    ASSERT_TRUE(engine->hasHandle());
    const std::pair<const char*, std::string> expected[] = {
        {"wid", std::to_string(layer->surfaceHandle())},
        {"vo", "gpu-next"},
        {"gpu-api", "vulkan"},
        {"hwdec", "videotoolbox"},
        {"keep-open", "yes"},
        {"user-agent", "Velmora"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(property(*engine, name), value) << name;
    EXPECT_EQ(PlayerViewModel::queue().label(), "mpv-player-queue");
    EXPECT_EQ(PlayerViewModel::queue().qualityOfService(), dispatch::QualityOfService::userInitiated);
    EXPECT_EQ(PlayerViewModel::queue().relativePriority(), -1);
    engine->setOption({{"vo", "null"}, {"ao", "null"}});
}

TEST_F(EnginePlayback, PlaybackReportsProgressDurationPauseAndCachedRanges)
{
    start({{"cache", "yes"}});
    // Duration: the unrounded double, stored truncated.
    const double reported = recorder->events(PlayerEventTypeDuration).back().data["duration"].get<double>();
    EXPECT_NEAR(reported, 5.0, 0.2);
    EXPECT_EQ(engine->duration(), static_cast<std::uint64_t>(reported));

    ASSERT_TRUE(recorder->waitFor(PlayerEventTypeProgress, [](const Dictionary& d) { return d["time"].get<double>() > 0.3; }));
    for (const auto& e : recorder->events(PlayerEventTypeProgress))
        EXPECT_TRUE(e.data["time"].is_number_float());
    // The first pause report may come before the delegate is set; the state follows it anyway.
    EXPECT_TRUE(waitUntil([&] { return engine->isPlaying(); }));
    for (const auto& e : recorder->events(PlayerEventTypePause))
        EXPECT_EQ(e.data, (Dictionary{{"state", 0}}));

    // With the cache on, mpv's cache state names the whole clip as one seekable range.
    ASSERT_TRUE(waitUntil([&] {
        const PlayerSeekableRanges ranges = engine->seekableRanges();
        return ranges && ranges->size() == 1 && ranges->front().end() > 4.5;
    }));
    EXPECT_NEAR(engine->seekableRanges()->front().start(), 0.0, 0.1);
    EXPECT_EQ(recorder->events(PlayerEventTypeSeekableRanges).back().data, (Dictionary{{"state", 1}}));
}

TEST_F(EnginePlayback, SlowNetworkPausesForTheCacheWhileStillPlaying)
{
    // The clip comes at about half the rate it plays at, so mpv keeps running dry: it waits
    // for its cache (buffering 1) and goes on once half a second is cached (buffering 0).
    std::ifstream file(fixture("clip.mkv"), std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(body.size(), 100000u);
    const std::size_t rate = body.size() / 10; // the clip lasts 5 s
    ThrottledServer server(std::move(body), rate);

    // The buffering and pause reports in order, each with isPlaying as the delegate saw it.
    struct Seen {
        PlayerEventType code;
        std::int32_t state;
        bool playing;
    };
    struct Reports {
        std::mutex mutex;
        std::vector<Seen> seen;
    };
    auto reports = std::make_shared<Reports>();
    engine = headlessEngine({{"cache", "yes"}, {"cache-pause-wait", "0.5"}, {"demuxer-readahead-secs", "0.5"}});
    recorder->setHook([reports, weakRecorder = std::weak_ptr(recorder), weakEngine = std::weak_ptr(engine)](PlayerEventType code) {
        const auto recorded = weakRecorder.lock();
        const auto player = weakEngine.lock();
        if ((code != PlayerEventTypeBuffering && code != PlayerEventTypePause) || !recorded || !player)
            return;
        const auto state = recorded->events(code).back().data["state"].get<std::int32_t>();
        std::lock_guard lock(reports->mutex);
        reports->seen.push_back({code, state, player->isPlaying()});
    });
    engine->setDelegate(recorder);
    engine->loadVideo(server.url("/clip.mkv"));
    // Slow by design: the whole clip takes about 10 s to arrive.
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypeEndOfFile, {}, 120));

    std::vector<Seen> seen;
    {
        std::lock_guard lock(reports->mutex);
        seen = reports->seen;
    }
    const auto isWait = [](const Seen& s) { return s.code == PlayerEventTypeBuffering && s.state == 1; };
    const auto firstWait = std::find_if(seen.begin(), seen.end(), isWait);
    ASSERT_NE(firstWait, seen.end()) << "no buffering at all; " << server.bytesSent() << " bytes sent";
    for (auto it = seen.begin(); it != firstWait; ++it)
        EXPECT_EQ(it->state, 0) << "before the first wait";
    // From the first wait on, each wait for the cache is one 1 followed by one 0, and playback is
    // not paused until the last of them (keep-open pauses at the end of the file, after it).
    const auto lastBuffering = std::find_if(seen.rbegin(), seen.rend(), [](const Seen& s) {
                                   return s.code == PlayerEventTypeBuffering;
                               }).base();
    std::vector<Seen> waits;
    for (auto it = firstWait; it != lastBuffering; ++it) {
        if (it->code == PlayerEventTypeBuffering)
            waits.push_back(*it);
        else
            EXPECT_EQ(it->state, 0) << "pause report after " << waits.size() << " buffering reports";
    }
    ASSERT_EQ(waits.size() % 2, 0u) << "a wait without its end";
    for (std::size_t i = 0; i < waits.size(); ++i) {
        EXPECT_EQ(waits[i].state, i % 2 == 0 ? 1 : 0) << "report " << i;
        EXPECT_TRUE(waits[i].playing) << "report " << i;
    }
}

TEST_F(EnginePlayback, EndOfFileWithKeepOpenAndSeekingBack)
{
    start();
    engine->seek(4);
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypeEndOfFile));
    EXPECT_EQ(recorder->events(PlayerEventTypeEndOfFile)[0].data, (Dictionary{{"state", 1}}));
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(property(*engine, "eof-reached"), "yes");

    const bool playingBefore = engine->isPlaying();
    engine->seek(1);
    ASSERT_TRUE(waitUntil([&] { return property(*engine, "eof-reached") == "no"; }));
    EXPECT_EQ(recorder->count(PlayerEventTypeEndOfFile), 1u);
    EXPECT_EQ(engine->isPlaying(), playingBefore);
}

TEST_F(EnginePlayback, PauseTogglesAndResumeClearsPause)
{
    start();
    ASSERT_TRUE(waitUntil([&] { return engine->isPlaying(); }));
    recorder->clear();
    engine->pause();
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypePause, [](const Dictionary& d) { return d["state"] == 1; }));
    EXPECT_EQ(property(*engine, "pause"), "yes");
    EXPECT_FALSE(engine->isPlaying());
    engine->pause(); // on a paused file: resumes
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypePause, [](const Dictionary& d) { return d["state"] == 0; }));
    EXPECT_EQ(property(*engine, "pause"), "no");
    EXPECT_TRUE(engine->isPlaying());
    engine->pause();
    engine->resume();
    EXPECT_EQ(property(*engine, "pause"), "no");
    engine->resume();
    EXPECT_EQ(property(*engine, "pause"), "no");
}

TEST_F(EnginePlayback, SeekAndJumpsSendTheirCommands)
{
    start();
    CommandProbe probe(*engine);
    engine->pause();
    engine->seek(3);
    EXPECT_TRUE(positionNear(3));

    foundation::Log::Capture capture;
    engine->jumpBackward(10);
    EXPECT_TRUE(capture.contains("seek relative -10"));
    EXPECT_TRUE(positionNear(0));
    engine->jumpForward(2);
    EXPECT_TRUE(capture.contains("seek relative 2"));
    EXPECT_TRUE(positionNear(2));

    ASSERT_TRUE(waitUntil([&] { return probe.count("seek") == 3; }));
    const auto commands = probe.commands();
    std::vector<std::string> seeks;
    for (const std::string& c : commands)
        if (c.rfind("seek,", 0) == 0)
            seeks.push_back(c);
    // mpv logs the parsed arguments: numbers with six decimals, flag sets in its own order.
    EXPECT_NE(seeks[0].find("target=\"3.000000\", flags=\"absolute\""), std::string::npos) << seeks[0];
    EXPECT_NE(seeks[1].find("target=\"-10.000000\", flags=\"exact+relative\""), std::string::npos) << seeks[1];
    EXPECT_NE(seeks[2].find("target=\"2.000000\", flags=\"exact+relative\""), std::string::npos) << seeks[2];
}

TEST_F(EnginePlayback, TracksOfTheFixture)
{
    start();
    const auto tracks = engine->tracks();
    ASSERT_TRUE(tracks);
    EXPECT_EQ(typesOf(*tracks), (std::vector<PlayerTrackType>{PlayerTrackTypeVideo, PlayerTrackTypeAudio,
                                                                PlayerTrackTypeAudio, PlayerTrackTypeSubtitle}));
    EXPECT_EQ(descriptionsOf(*tracks), (std::vector<std::string>{"1  ", "1 eng Commentary", "2  ", "1 ger Deutsch"}));
    EXPECT_EQ(descriptionsOf(*engine->audios()), (std::vector<std::string>{"1 eng Commentary", "2  "}));
    EXPECT_EQ(descriptionsOf(*engine->subtitles()), (std::vector<std::string>{"1 ger Deutsch"}));
    EXPECT_EQ(descriptionsOf(*engine->videos()), (std::vector<std::string>{"1  "}));
    EXPECT_EQ(engine->currentVideoID(), "1");
}

TEST_F(EnginePlayback, SwitchingAudioAndSubtitleTracks)
{
    start();
    engine->useAudio("2");
    EXPECT_EQ(engine->currentAudioID(), "2");
    EXPECT_EQ(property(*engine, "aid"), "2");
    engine->useSubtitle("no");
    EXPECT_EQ(engine->currentSubtitleID(), "no");
    engine->useSubtitle("1");
    EXPECT_EQ(property(*engine, "sid"), "1");
    engine->useSubtitle("7"); // no such track: mpv refuses, nothing breaks
    engine->useVideo("1");
    EXPECT_EQ(engine->currentVideoID(), "1");
}

TEST_F(EnginePlayback, LoadSubtitlesAddsTracksInOrder)
{
    start();
    // mpv would run several "sub-add" commands side by side; the tracks must still follow the list.
    std::vector<std::string> files = {fixture("external.srt")};
    for (int i = 2; i <= 4; ++i) {
        files.push_back((std::filesystem::temp_directory_path() /
                         ("velmora-sub" + std::to_string(i) + "-" + std::to_string(::getpid()) + ".srt")).string());
        std::ofstream(files.back()) << "1\n00:00:00,000 --> 00:00:04,000\nFile " << i << "\n";
    }
    engine->loadSubtitles({});
    engine->loadSubtitles({files[0], files[1]});
    engine->loadSubtitles({files[2], files[3]});
    ASSERT_TRUE(waitUntil([&] { return engine->subtitles()->size() == 5; }));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = "track-list/" + std::to_string(4 + i) + "/external-filename";
        EXPECT_EQ(property(*engine, name.c_str()), files[i]);
        EXPECT_EQ((*engine->subtitles())[1 + i].ID(), std::to_string(2 + i));
    }
    EXPECT_EQ(engine->tracks()->size(), 8u);
    for (std::size_t i = 1; i < files.size(); ++i)
        std::filesystem::remove(files[i]);
}

TEST_F(EnginePlayback, SubtitlesWaitingForOneLoadNeverLandOnTheNext)
{
    start();
    const std::vector<std::string> stale = {temporarySubtitle(11), temporarySubtitle(12), temporarySubtitle(13),
                                            temporarySubtitle(14)};
    const std::string marker = fixture("external.srt");
    struct Case {
        const char* name;
        bool stopFirst;
        const char* next;
        double duration;
    };
    for (const Case c : {Case{"loadVideo at once", false, "clip10.mkv", 10}, Case{"stop, then loadVideo", true, "clip.mkv", 5}}) {
        recorder->clear();
        engine->loadSubtitles(stale);
        if (c.stopFirst)
            engine->stop();
        engine->loadVideo(fixture(c.next));
        ASSERT_TRUE(recorder->waitFor(PlayerEventTypeDuration, [&](const Dictionary& d) {
            return std::abs(d["duration"].get<double>() - c.duration) < 0.5;
        })) << c.name;
        // Files go one at a time: had any of the earlier load's waiting files been kept, it
        // would land before the marker.
        engine->loadSubtitles({marker});
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<std::string> files = externalSubtitles(*engine);
            return std::find(files.begin(), files.end(), marker) != files.end();
        })) << c.name;
        std::vector<std::string> files = externalSubtitles(*engine);
        // The file in flight when the load came is aborted, but mpv may have finished it by then.
        if (!files.empty() && files.front() == stale.front())
            files.erase(files.begin());
        EXPECT_EQ(files, std::vector<std::string>{marker}) << c.name;
    }
    for (const std::string& file : stale)
        std::filesystem::remove(file);
}

TEST_F(EnginePlayback, KeepaspectAndSubtitleFont)
{
    engine = headlessEngine();
    int no = 0;
    ASSERT_TRUE(setProperty(*engine, "keepaspect", MPV_FORMAT_FLAG, &no));
    engine->keepaspect();
    EXPECT_EQ(property(*engine, "keepaspect"), "yes");

    engine->setSubtitleFont("DejaVu Sans");
    EXPECT_EQ(property(*engine, "sub-font"), "DejaVu Sans");
    engine->setSubtitleFont(std::nullopt);
    EXPECT_EQ(engine->subtitleFontName(), std::nullopt);
    EXPECT_EQ(property(*engine, "sub-font"), "DejaVu Sans");
}

TEST_F(EnginePlayback, VolumeAndBrightnessStepsWithTheirBounds)
{
    engine = headlessEngine();
    struct Case {
        const char* name;
        double start;
        std::function<void(PlayerViewModel&)> step;
        double result;
    };
    const Case volume[] = {
        {"up 0.5 from 75 is above 100", 75, [](PlayerViewModel& e) { e.volumeUp(0.5); }, 75},
        {"up 0.25 from 75", 75, [](PlayerViewModel& e) { e.volumeUp(0.25); }, 100},
        {"down 0.5 from 25 is below 0", 25, [](PlayerViewModel& e) { e.volumeDown(0.5); }, 25},
        {"down 0.25 from 25", 25, [](PlayerViewModel& e) { e.volumeDown(0.25); }, 0},
        {"up 0.1 from 50", 50, [](PlayerViewModel& e) { e.volumeUp(0.1); }, 60},
        {"up by nan", 50, [](PlayerViewModel& e) { e.volumeUp(std::nan("")); }, 50},
    };
    for (const Case& c : volume) {
        double start = c.start;
        ASSERT_TRUE(setProperty(*engine, "volume", MPV_FORMAT_DOUBLE, &start)) << c.name;
        c.step(*engine);
        EXPECT_DOUBLE_EQ(engine->volume(), c.result) << c.name;
    }
    const Case brightness[] = {
        {"up 30 from 80", 80, [](PlayerViewModel& e) { e.brightnessUp(30); }, 100},
        {"down 30 from 10", 10, [](PlayerViewModel& e) { e.brightnessDown(30); }, 0},
        {"up 5 from 10", 10, [](PlayerViewModel& e) { e.brightnessUp(5); }, 15},
        {"down from -50 clamps to 0", -50, [](PlayerViewModel& e) { e.brightnessDown(1); }, 0},
        {"up by the largest step", 50, [](PlayerViewModel& e) { e.brightnessUp(INT64_MAX); }, 100},
        {"down by the largest step", 50, [](PlayerViewModel& e) { e.brightnessDown(INT64_MAX); }, 0},
        {"down by the smallest step goes up", 50, [](PlayerViewModel& e) { e.brightnessDown(INT64_MIN); }, 100},
        {"up by the smallest step", 50, [](PlayerViewModel& e) { e.brightnessUp(INT64_MIN); }, 0},
    };
    for (const Case& c : brightness) {
        auto start = static_cast<std::int64_t>(c.start);
        ASSERT_TRUE(setProperty(*engine, "brightness", MPV_FORMAT_INT64, &start)) << c.name;
        c.step(*engine);
        EXPECT_EQ(engine->brightness(), static_cast<std::int64_t>(c.result)) << c.name;
    }
}

TEST_F(EnginePlayback, OptionValuesOfEveryKind)
{
    engine = headlessEngine();
    foundation::Log::Capture capture;
    const Dictionary option = {
        {"volume", 42},        {"mute", true},     {"sub-font-size", 30.5}, {"title", "Velmora test"},
        {"speed", nullptr},    {"alang", {"eng"}}, {"sub-pos", Dictionary::object()},
        {"sub-scale", std::nan("")},
    };
    engine->setOption(option);
    EXPECT_EQ(engine->option().dump(), option.dump()); // NaN is not equal to itself
    EXPECT_EQ(property(*engine, "volume"), "42.000000");
    EXPECT_EQ(property(*engine, "mute"), "yes");
    EXPECT_EQ(property(*engine, "sub-font-size"), "30.500000");
    EXPECT_EQ(property(*engine, "title"), "Velmora test");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                   "mpv option: " + foundation::describe(option),
                                   "mpv option skipped: speed = null",
                                   "mpv option skipped: alang = [\"eng\"]",
                                   "mpv option skipped: sub-pos = {}",
                                   "mpv option skipped: sub-scale = null",
                               }));
    // A later dictionary goes on top; left-out entries keep their values.
    capture.clear();
    engine->setOption({{"mute", false}});
    EXPECT_EQ(property(*engine, "mute"), "no");
    EXPECT_EQ(property(*engine, "volume"), "42.000000");
    engine->applyOption(nullptr);
    engine->setOption(Dictionary::array({1, 2}));
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"mpv option: {\"mute\":false}", "mpv option: [1,2]",
                                                         "mpv option skipped: [1,2]"}));
    engine->seek(0); // still running
    EXPECT_TRUE(engine->hasHandle());
}

TEST_F(EnginePlayback, SecondDrawableKeepsTheFirstHandle)
{
    engine = headlessEngine();
    const auto handle = [&] {
        const void* seen = nullptr;
        engine->withHandle([&](mpv_handle* mpv) { seen = mpv; });
        return seen;
    };
    const void* first = handle();
    engine->setDrawable(ui::MetalLayer::make());
    engine->setDrawable(ui::Layer::make());
    EXPECT_EQ(handle(), first);
    EXPECT_EQ(PlayerViewModel::liveHandles(), 1u);
    ASSERT_TRUE(shutDown(*engine));
    engine->setDrawable(ui::MetalLayer::make()); // once shut down, never again
    EXPECT_FALSE(engine->hasHandle());
    bool ran = false;
    EXPECT_FALSE(engine->withHandle([&](mpv_handle*) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(waitUntil([] { return PlayerViewModel::liveHandles() == 0; }));
}

TEST_F(EnginePlayback, RefusedEngineStartsOnALaterMetalLayerWithItsOptionAndFont)
{
    {
        foundation::Log::Capture quiet;
        engine = PlayerViewModel::make(ui::Layer::make());
    }
    engine->setOption({{"vo", "null"}, {"ao", "null"}, {"volume", "33"}});
    engine->setSubtitleFont("DejaVu Serif");
    foundation::Log::Capture capture;
    engine->setDrawable(ui::MetalLayer::make());
    ASSERT_TRUE(engine->hasHandle());
    EXPECT_TRUE(capture.contains("mpv option: {\"vo\":\"null\",\"ao\":\"null\",\"volume\":\"33\"}"));
    EXPECT_EQ(property(*engine, "volume"), "33.000000");
    EXPECT_EQ(property(*engine, "sub-font"), "DejaVu Serif");
}

TEST_F(EnginePlayback, SubtitlesForANewLoadWaitForItsOwnFileLoaded)
{
    start();
    const std::string marker = fixture("external.srt");
    // A file-loaded event of the previous file that arrives after the new load must not count
    // as the new file's: mpv refuses a sub-add before its file has loaded, and the file is lost.
    for (int delayMs = 20, trial = 0; trial < 26; ++trial, delayMs = 20 + (delayMs + 17) % 51) {
        engine->loadVideo(fixture("clip.mkv"));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        recorder->clear();
        engine->loadVideo(fixture("clip10.mkv"));
        engine->loadSubtitles({marker});
        ASSERT_TRUE(waitUntil([&] { return externalSubtitles(*engine) == std::vector<std::string>{marker}; }))
            << "trial " << trial << " after " << delayMs << " ms";
    }
}

TEST_F(EnginePlayback, ANewUrlStartsWithoutTheLastFilesStateAndPlaysAfterTheEnd)
{
    start();
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypeSeekableRanges));
    ASSERT_EQ(engine->duration(), 5u);
    engine->seek(4);
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypeEndOfFile));
    EXPECT_FALSE(engine->isPlaying());
    // mpv pauses at the end of a file it keeps open once the audio has drained
    // ("keep-open-pause"), depending on timing: here always.
    int yes = 1;
    ASSERT_TRUE(setProperty(*engine, "pause", MPV_FORMAT_FLAG, &yes));
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypePause, [](const Dictionary& d) { return d["state"] == 1; }));

    recorder->clear();
    engine->loadVideo(fixture("clip10.mkv"));
    EXPECT_EQ(engine->duration(), 0u) << "no duration until the new file reports one";
    EXPECT_EQ(engine->seekableRanges(), nullptr);
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypeDuration));
    EXPECT_EQ(engine->duration(), 10u);
    // mpv's "pause" never changed: the engine reads it again once the new file has loaded.
    ASSERT_TRUE(waitUntil([&] { return engine->isPlaying(); }));
    for (const auto& e : recorder->events(PlayerEventTypeDuration))
        EXPECT_NEAR(e.data["duration"].get<double>(), 10, 0.5) << "the earlier file's reports stop at the load";
    EXPECT_EQ(recorder->count(PlayerEventTypeEndOfFile), 0u);

    // Once more at the end, with a pause given while the next file loads: it comes after the
    // url, so it wins over the play that the end asked for. The loop is held in the report of
    // the pause at the end, so the next file cannot count as loaded before the pause.
    engine->setOption({{"keep-open-pause", "no"}});
    const LoopGate gate(PlayerEventTypePause);
    ASSERT_NO_FATAL_FAILURE(pauseAtTheEndHeld(*engine, *recorder, 9, gate));
    engine->loadVideo(fixture("clip.mkv"));
    engine->pause();
    gate.release();
    // Subtitles wait for the file to load, and the play that the load would give comes first.
    const std::string marker = fixture("external.srt");
    engine->loadSubtitles({marker});
    ASSERT_TRUE(waitUntil([&] { return externalSubtitles(*engine) == std::vector<std::string>{marker}; }));
    EXPECT_EQ(property(*engine, "pause"), "yes");
    EXPECT_TRUE(waitUntil([&] { return !engine->isPlaying(); }));
}

TEST_F(EnginePlayback, ANewUrlAfterASeekBackFromTheEndKeepsThePause)
{
    // mpv's own pause at the end is off and done here instead, at a known time.
    start({{"keep-open-pause", "no"}});
    engine->seek(4);
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypeEndOfFile));
    int yes = 1;
    ASSERT_TRUE(setProperty(*engine, "pause", MPV_FORMAT_FLAG, &yes));
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypePause, [](const Dictionary& d) { return d["state"] == 1; }));
    engine->seek(1);
    ASSERT_TRUE(waitUntil([&] { return property(*engine, "eof-reached") == "no"; }));
    // mpv hands out changed properties in turn by observe id: "eof-reached" (6) waiting
    // behind a report of "pause" (5) comes out before the next one, so after these two reports
    // the loop has seen the end flag turn off.
    recorder->clear();
    engine->resume();
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypePause, [](const Dictionary& d) { return d["state"] == 0; }));
    engine->pause();
    ASSERT_TRUE(recorder->waitFor(PlayerEventTypePause, [](const Dictionary& d) { return d["state"] == 1; }));
    ASSERT_EQ(property(*engine, "pause"), "yes");

    // The file was no longer at its end: the new one starts paused, as the player was.
    engine->loadVideo(fixture("clip10.mkv"));
    const std::string marker = fixture("external.srt");
    engine->loadSubtitles({marker});
    ASSERT_TRUE(waitUntil([&] { return externalSubtitles(*engine) == std::vector<std::string>{marker}; }));
    EXPECT_EQ(property(*engine, "pause"), "yes");
    EXPECT_FALSE(engine->isPlaying());
}

TEST_F(EnginePlayback, TheLastCallAfterANewUrlWinsOverMpvsOwnPauseAtTheEnd)
{
    // mpv pauses a file it keeps open at its end, at a time of its own, also after the next url
    // was given. Here that pause is done by hand, before or after the user's call, while the
    // loop is held so that the next file cannot load in between. Each case on an engine of its
    // own, from the clip's start.
    struct Case {
        const char* name;
        bool resume;          // the user's call after the url: resume, else pause
        bool mpvPausesBefore; // mpv's own pause comes between the url and the call
        const char* pause;    // mpv's "pause" once the next file has loaded
    };
    const Case cases[] = {
        {"resume, then mpv's pause", true, false, "no"},
        {"mpv's pause, then pause", false, true, "yes"},
        {"pause, then mpv's pause", false, false, "yes"},
    };
    int yes = 1;
    const std::string marker = fixture("external.srt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (engine) {
            ASSERT_TRUE(shutDown(*engine));
            engine.reset();
            ASSERT_TRUE(waitUntil([] { return PlayerViewModel::liveHandles() == 0; }));
        }
        recorder = std::make_shared<Recorder>();
        start({{"keep-open-pause", "no"}});
        const LoopGate gate(PlayerEventTypePause);
        ASSERT_NO_FATAL_FAILURE(pauseAtTheEndHeld(*engine, *recorder, 4, gate)); // clip.mkv: 5 s
        engine->loadVideo(fixture("clip.mkv"));
        if (c.mpvPausesBefore) {
            ASSERT_TRUE(setProperty(*engine, "pause", MPV_FORMAT_FLAG, &yes));
        }
        if (c.resume)
            engine->resume();
        else
            engine->pause();
        if (!c.mpvPausesBefore) {
            ASSERT_TRUE(setProperty(*engine, "pause", MPV_FORMAT_FLAG, &yes));
        }
        gate.release();
        // Subtitles wait for the file to load, and the play that the load would give comes first.
        engine->loadSubtitles({marker});
        ASSERT_TRUE(waitUntil([&] { return externalSubtitles(*engine) == std::vector<std::string>{marker}; }));
        EXPECT_EQ(property(*engine, "pause"), c.pause);
        const bool playing = std::string(c.pause) == "no";
        EXPECT_TRUE(waitUntil([&] { return engine->isPlaying() == playing; }));
    }
}

TEST_F(EnginePlayback, ANewUrlWaitsForAReportOfTheEarlierFileUnderWay)
{
    // A report that has passed the check for the current file goes out before the new url is
    // taken: the player view stamps reports with its own count of urls.
    start();
    const LoopGate gate(PlayerEventTypeProgress);
    recorder->setHook(gate.hook());
    ASSERT_TRUE(gate.waitHeld());
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
        gate.release();
    });
    engine->loadVideo(fixture("clip10.mkv"));
    EXPECT_TRUE(released) << "the url was taken while a report of the earlier file was under way";
    releaser.join();
}

TEST_F(EnginePlayback, WhicheverPlaylistEntryMpvPlaysIsTheLoadsFile)
{
    // Without mpv's pause at the end, mpv's "pause" stays off: only the engine's read of it
    // when the file has loaded brings isPlaying back after the end.
    start({{"keep-open-pause", "no"}});
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const std::string missing = "/nonexistent/velmora-missing.mkv";
    const std::string clip = fixture("clip.mkv");
    const auto playlist = [&](const std::string& name, const std::vector<std::string>& entries) {
        const std::string path = (dir / ("velmora-" + name + "-" + tag + ".m3u")).string();
        std::ofstream file(path);
        file << "#EXTM3U\n";
        for (const std::string& entry : entries)
            file << entry << "\n";
        return path;
    };
    const std::string inner = playlist("inner", {missing, clip});
    const std::string last = playlist("last", {clip});
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"the first entry fails", playlist("first-fails", {missing, clip})},
        {"a playlist in a playlist, whose first entry fails", playlist("nested", {inner})},
        {"the second entry is a playlist", playlist("second-nested", {missing, last})},
    };
    foundation::Log::Capture quiet; // mpv's refusals of the missing entry
    for (const Case& c : cases) {
        // A subtitle file of the case's own: the file before it keeps the earlier case's.
        const std::string marker = temporarySubtitle(static_cast<int>(20 + (&c - cases)));
        engine->seek(4);
        ASSERT_TRUE(recorder->waitFor(PlayerEventTypeEndOfFile)) << c.name;
        ASSERT_FALSE(engine->isPlaying()) << c.name;
        recorder->clear();
        engine->loadVideo(c.url);
        engine->loadSubtitles({marker});
        EXPECT_TRUE(waitUntil([&] { return externalSubtitles(*engine) == std::vector<std::string>{marker}; })) << c.name;
        EXPECT_EQ(property(*engine, "path"), clip) << c.name;
        EXPECT_TRUE(waitUntil([&] { return engine->isPlaying(); })) << c.name;
        EXPECT_EQ(property(*engine, "pause"), "no") << c.name;
        ASSERT_TRUE(recorder->waitFor(PlayerEventTypeDuration)) << c.name;
        std::filesystem::remove(marker);
    }
    for (const std::string& path : {inner, last, cases[0].url, cases[1].url, cases[2].url})
        std::filesystem::remove(path);
}

TEST_F(EnginePlayback, FailuresOfMpvAreLogged)
{
    foundation::Log::Capture capture;
    start({{"no-such-option", "1"}});
    engine->loadVideo("/nonexistent/velmora-missing.mkv");
    auto logged = [&](const std::string& needle) {
        for (const std::string& line : capture.lines())
            if (line.find(needle) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("mpv refused option no-such-option=1: "));
    ASSERT_TRUE(waitUntil([&] { return logged("mpv could not play entry "); }));
    EXPECT_TRUE(logged("loading failed")) << "mpv's error text";
}
