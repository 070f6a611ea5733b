// The engine without mpv, and its event handling on hand-built mpv events and nodes.
#include "EngineSupport.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Graphics/Layer.h"

#include <gtest/gtest.h>

#include <deque>

using enginetest::Recorder;
using foundation::Dictionary;

// The loop's event handling, reached by the tests on hand-built events.
struct PlayerViewModelTestAccess {
    // Passes a hand-built event straight to the engine's handler on the calling thread, so the
    // tests can drive it without an mpv handle or a running loop.
    static void handleEvent(PlayerViewModel& engine, const mpv_event& event) { engine.handleEvent(event); }
    // Passes a cache-state node straight to the engine's range parser; the tests check the
    // resulting list and the report it sends.
    static void updateSeekableRanges(PlayerViewModel& engine, const mpv_node& node) { engine.updateSeekableRanges(node); }
};
using Access = PlayerViewModelTestAccess;

namespace {

// Builds mpv_node trees that stay valid while the builder lives.
class Nodes {
public:
    // Scalar nodes hold their value inline and point at no storage, so they can be returned by
    // value and outlive the builder.
    mpv_node number(double value)
    {
        mpv_node node{};
        node.format = MPV_FORMAT_DOUBLE;
        node.u.double_ = value;
        return node;
    }
    mpv_node integer(std::int64_t value)
    {
        mpv_node node{};
        node.format = MPV_FORMAT_INT64;
        node.u.int64 = value;
        return node;
    }
    mpv_node flag(int value)
    {
        mpv_node node{};
        node.format = MPV_FORMAT_FLAG;
        node.u.flag = value;
        return node;
    }
    // Arrays go through the same storage as maps but carry no keys.
    mpv_node array(std::vector<mpv_node> values) { return list(MPV_FORMAT_NODE_ARRAY, std::move(values), {}); }
    // Splits the entries into parallel key and value vectors in their given order; duplicate keys
    // are kept, which the cases that repeat "seekable-ranges" rely on.
    mpv_node map(std::vector<std::pair<std::string, mpv_node>> entries)
    {
        std::vector<mpv_node> values;
        std::vector<std::string> keys;
        for (auto& [key, value] : entries) {
            keys.push_back(key);
            values.push_back(value);
        }
        return list(MPV_FORMAT_NODE_MAP, std::move(values), std::move(keys));
    }
    // For example, range(0, 2.5) gives a map whose "start" is 0.0 and whose "end" is 2.5, both as
    // doubles.
    mpv_node range(double start, double end) { return map({{"start", number(start)}, {"end", number(end)}}); }

private:
    // Every call appends one entry to each deque, and a deque never moves its existing elements
    // when it grows. The value arrays, the key strings and the list that earlier nodes point into
    // therefore stay put while later nodes are built.
    mpv_node list(mpv_format format, std::vector<mpv_node> values, std::vector<std::string> keys)
    {
        auto& storedValues = m_values.emplace_back(std::move(values));
        auto& storedKeys = m_keys.emplace_back();
        for (const std::string& key : keys)
            storedKeys.push_back(m_strings.emplace_back(key).data());
        auto& l = m_lists.emplace_back();
        l.num = static_cast<int>(storedValues.size());
        l.values = storedValues.data();
        // Only maps get a key array; an array node's list has null keys, as mpv expects.
        l.keys = format == MPV_FORMAT_NODE_MAP ? storedKeys.data() : nullptr;
        mpv_node node{};
        node.format = format;
        node.u.list = &l;
        return node;
    }

    // These hold the storage that the returned nodes point into. They are only ever appended to
    // and are freed together with the builder.
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<std::vector<char*>> m_keys;
    std::deque<std::string> m_strings;
    std::deque<mpv_node_list> m_lists;
};

// An engine that was refused its layer: no handle, but its event handling works.
struct Detached {
    // The capture swallows the refusal line logged for the plain, non-Metal layer, so that line
    // does not leak into a test's own capture. It only lasts for the construction.
    Detached()
    {
        foundation::Log::Capture capture;
        engine = PlayerViewModel::make(ui::Layer::make());
        engine->setDelegate(recorder);
    }
    // Wraps the data in a property event whose reply_userdata is the id the engine matches on. The
    // property and the event live on this stack frame, which is enough because the handler runs
    // synchronously.
    void change(std::uint64_t id, mpv_format format, void* data, mpv_event_id eventId = MPV_EVENT_PROPERTY_CHANGE)
    {
        mpv_event_property property{"property", format, data};
        mpv_event event{};
        event.event_id = eventId;
        event.reply_userdata = id;
        event.data = &property;
        Access::handleEvent(*engine, event);
    }
    // Passes the address of the parameter itself; that address is valid only during the
    // synchronous call.
    void changeDouble(std::uint64_t id, double value) { change(id, MPV_FORMAT_DOUBLE, &value); }
    void changeFlag(std::uint64_t id, int value) { change(id, MPV_FORMAT_FLAG, &value); }

    // The delegate is shared, so the engine and the test can both read what it recorded.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<PlayerViewModel> engine;
};

} // namespace

// Both a plain layer and a null layer must be refused with the same single log line, and the count
// of live handles must not change. After that, every command, including a repeated quit, must do
// nothing and log nothing, and every getter must return its empty value.
TEST(PlayerViewModel, NonMetalLayerIsRefusedAndEveryCommandDoesNothing)
{
    for (const std::shared_ptr<ui::Layer>& layer : {ui::Layer::make(), std::shared_ptr<ui::Layer>()}) {
        foundation::Log::Capture capture;
        const std::size_t handles = PlayerViewModel::liveHandles();
        auto engine = PlayerViewModel::make(layer);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"view is not kind of CAMetalLayer"});
        EXPECT_FALSE(engine->hasHandle());
        EXPECT_EQ(PlayerViewModel::liveHandles(), handles);
        capture.clear();

        engine->loadVideo("/nonexistent.mkv");
        engine->play();
        engine->pause();
        engine->resume();
        engine->seek(75);
        engine->jumpBackward(10);
        engine->jumpForward(10);
        engine->volumeUp(0.1);
        engine->brightnessDown(5);
        engine->loadSubtitles({"a.srt"});
        engine->useAudio("1");
        engine->keepaspect();
        engine->applyOption({{"vo", "null"}});
        engine->stop();
        engine->quit();
        engine->quit();
        EXPECT_EQ(engine->tracks(), std::nullopt);
        EXPECT_EQ(engine->audios(), std::nullopt);
        EXPECT_EQ(engine->subtitles(), std::nullopt);
        EXPECT_EQ(engine->videos(), std::nullopt);
        EXPECT_EQ(engine->currentAudioID(), std::nullopt);
        EXPECT_EQ(engine->currentSubtitleID(), std::nullopt);
        EXPECT_EQ(engine->volume(), 0.0);
        EXPECT_EQ(engine->brightness(), 0);
        EXPECT_EQ(engine->seekableRanges(), nullptr);
        EXPECT_FALSE(engine->isPlaying());
        EXPECT_EQ(engine->duration(), 0u);
        // front() is only streamed when the expectation fails, that is, when the list is not
        // empty, so it is always valid.
        EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
    }
}

// Without a handle, the option and the font are only stored; they read back unchanged, and
// clearing the font reads back as nullopt.
TEST(PlayerViewModel, WithoutHandleOptionAndFontAreKeptAndNothingIsLogged)
{
    Detached d;
    foundation::Log::Capture capture;
    const Dictionary option = {{"sub-font-size", "30"}};
    d.engine->setOption(option);
    d.engine->setSubtitleFont("DejaVu Sans");
    EXPECT_EQ(d.engine->option(), option);
    EXPECT_EQ(d.engine->subtitleFontName(), "DejaVu Sans");
    d.engine->setSubtitleFont(std::nullopt);
    EXPECT_EQ(d.engine->subtitleFontName(), std::nullopt);
    EXPECT_TRUE(capture.lines().empty());
}

// Ids 1, 2, 4 and 5 map to progress, duration, buffering and pause. A double payload stays
// floating-point while a flag payload becomes an integer. Pause 0 means playing, and a duration of
// 7.9 reads back as 7.
TEST(PlayerViewModel, PropertyChangesBecomeReportsWithTypedPayloads)
{
    Detached d;
    d.changeDouble(1, 2.25);
    d.changeDouble(2, 7.9);
    d.changeFlag(4, 1);
    d.changeFlag(5, 0);
    const auto events = d.recorder->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].code, PlayerEventTypeProgress);
    EXPECT_EQ(events[0].data, (Dictionary{{"time", 2.25}}));
    EXPECT_TRUE(events[0].data["time"].is_number_float());
    EXPECT_EQ(events[1].code, PlayerEventTypeDuration);
    EXPECT_EQ(events[1].data, (Dictionary{{"duration", 7.9}}));
    EXPECT_EQ(events[2].code, PlayerEventTypeBuffering);
    EXPECT_EQ(events[2].data, (Dictionary{{"state", 1}}));
    EXPECT_TRUE(events[2].data["state"].is_number_integer());
    EXPECT_EQ(events[3].code, PlayerEventTypePause);
    EXPECT_EQ(events[3].data, (Dictionary{{"state", 0}}));
    EXPECT_TRUE(d.engine->isPlaying());
    EXPECT_EQ(d.engine->duration(), 7u);
}

// Truncation is toward zero. Negative values and NaN give 0, and 1e30 saturates at UINT64_MAX.
// Each case still sends exactly one duration report.
TEST(PlayerViewModel, DurationIsTruncatedTowardZero)
{
    const std::pair<double, std::uint64_t> cases[] = {
        {7.9, 7}, {5.021, 5}, {0.5, 0}, {-3.5, 0}, {std::nan(""), 0}, {1e30, UINT64_MAX},
    };
    for (const auto& [seconds, whole] : cases) {
        Detached d;
        d.changeDouble(2, seconds);
        EXPECT_EQ(d.engine->duration(), whole) << seconds;
        ASSERT_EQ(d.recorder->count(PlayerEventTypeDuration), 1u);
    }
}

// Id 6 is eof-reached. A value of 1 stops play and reports end of file with state 1, while 0
// reports nothing. A later pause flag of 1 also stops play.
TEST(PlayerViewModel, PauseAndEndOfFileDrivePlayState)
{
    Detached d;
    d.changeFlag(5, 0);
    EXPECT_TRUE(d.engine->isPlaying());
    d.changeFlag(6, 0); // eof-reached back to 0: nothing
    EXPECT_TRUE(d.engine->isPlaying());
    EXPECT_EQ(d.recorder->count(PlayerEventTypeEndOfFile), 0u);
    d.changeFlag(6, 1);
    EXPECT_FALSE(d.engine->isPlaying());
    ASSERT_EQ(d.recorder->count(PlayerEventTypeEndOfFile), 1u);
    EXPECT_EQ(d.recorder->events(PlayerEventTypeEndOfFile)[0].data, (Dictionary{{"state", 1}}));
    d.changeFlag(5, 0);
    d.changeFlag(5, 1);
    EXPECT_FALSE(d.engine->isPlaying());
    EXPECT_EQ(d.recorder->events(PlayerEventTypePause).back().data, (Dictionary{{"state", 1}}));
}

// Each of these is ignored: unknown ids 0 and 8, a reply event rather than a change, an
// unavailable value, a format that does not match its id (flag for 2, double for 5 and 7), and a
// zeroed event. None of them reports anything or changes state.
TEST(PlayerViewModel, OtherEventsIdsAndFormatsArePassedOver)
{
    Detached d;
    double seconds = 1.0;
    int flag = 1;
    d.change(0, MPV_FORMAT_DOUBLE, &seconds);
    d.change(8, MPV_FORMAT_DOUBLE, &seconds);
    d.change(1, MPV_FORMAT_DOUBLE, &seconds, MPV_EVENT_GET_PROPERTY_REPLY);
    d.change(3, MPV_FORMAT_DOUBLE, &seconds); // aspect
    d.change(1, MPV_FORMAT_NONE, nullptr);    // unavailable
    d.change(2, MPV_FORMAT_FLAG, &flag);
    d.change(5, MPV_FORMAT_DOUBLE, &seconds);
    d.change(7, MPV_FORMAT_DOUBLE, &seconds);
    mpv_event none{};
    Access::handleEvent(*d.engine, none);
    EXPECT_TRUE(d.recorder->events().empty());
    EXPECT_FALSE(d.engine->isPlaying());
    EXPECT_EQ(d.engine->duration(), 0u);
    EXPECT_EQ(d.engine->seekableRanges(), nullptr);
}

// An empty delegate only silences the reports; play state, duration and ranges still update.
TEST(PlayerViewModel, WithoutDelegateStateStillFollowsTheReports)
{
    Detached d;
    d.engine->setDelegate({});
    d.changeFlag(5, 0);
    d.changeDouble(2, 12.7);
    Nodes n;
    mpv_node state = n.map({{"seekable-ranges", n.array({n.range(0, 3)})}});
    // Id 7 carries a node, which is parsed the same way as a direct call to updateSeekableRanges.
    d.change(7, MPV_FORMAT_NODE, &state);
    EXPECT_TRUE(d.engine->isPlaying());
    EXPECT_EQ(d.engine->duration(), 12u);
    ASSERT_NE(d.engine->seekableRanges(), nullptr);
    EXPECT_EQ(*d.engine->seekableRanges(), (std::vector<PlayerSeekableModel>{{0, 3}}));
    EXPECT_TRUE(d.recorder->events().empty());
}

// The first "seekable-ranges" key that holds an array wins, and keys are matched exactly. A
// missing or non-double start or end reads as 0, and a non-map element still adds a zeroed entry.
// Every call, even one on a non-map state, leaves a non-null list and reports state 1 once.
TEST(PlayerViewModel, CacheStateWalk)
{
    Nodes n;
    struct Case {
        const char* name;
        mpv_node state;
        std::vector<PlayerSeekableModel> ranges;
    };
    // The builder is declared first, so every node in the cases stays valid for the whole loop.
    const Case cases[] = {
        {"ranges in order", n.map({{"cache-end", n.number(9)}, {"seekable-ranges", n.array({n.range(0, 2.5), n.range(4, 9)})}}),
         {{0, 2.5}, {4, 9}}},
        {"no seekable-ranges", n.map({{"cache-end", n.number(9)}}), {}},
        {"empty array", n.map({{"seekable-ranges", n.array({})}}), {}},
        {"first key not an array",
         n.map({{"seekable-ranges", n.flag(1)}, {"seekable-ranges", n.array({n.range(1, 2)})}}), {{1, 2}}},
        {"only the first array", n.map({{"seekable-ranges", n.array({n.range(1, 2)})}, {"seekable-ranges", n.array({n.range(3, 4)})}}),
         {{1, 2}}},
        {"key compared exactly", n.map({{"Seekable-Ranges", n.array({n.range(1, 2)})}}), {}},
        {"range without end", n.map({{"seekable-ranges", n.array({n.map({{"start", n.number(3)}})})}}), {{3, 0}}},
        {"end not a double",
         n.map({{"seekable-ranges", n.array({n.map({{"start", n.number(3)}, {"end", n.integer(8)}})})}}), {{3, 0}}},
        {"element not a map", n.map({{"seekable-ranges", n.array({n.number(5), n.range(1, 2)})}}), {{0, 0}, {1, 2}}},
        {"state not a map", n.array({n.range(1, 2)}), {}},
    };
    for (const Case& c : cases) {
        Detached d;
        Access::updateSeekableRanges(*d.engine, c.state);
        ASSERT_NE(d.engine->seekableRanges(), nullptr) << c.name;
        EXPECT_EQ(*d.engine->seekableRanges(), c.ranges) << c.name;
        ASSERT_EQ(d.recorder->events().size(), 1u) << c.name;
        EXPECT_EQ(d.recorder->events()[0].code, PlayerEventTypeSeekableRanges);
        EXPECT_EQ(d.recorder->events()[0].data, (Dictionary{{"state", 1}}));
    }
}

// An update swaps in a new list rather than editing the old one in place. A holder of the earlier
// pointer still sees {0, 2} after an empty map clears the engine's list.
TEST(PlayerViewModel, EachCacheReportReplacesTheListWhole)
{
    Detached d;
    Nodes n;
    Access::updateSeekableRanges(*d.engine, n.map({{"seekable-ranges", n.array({n.range(0, 2)})}}));
    const PlayerSeekableRanges first = d.engine->seekableRanges();
    Access::updateSeekableRanges(*d.engine, n.map({}));
    EXPECT_EQ(*first, (std::vector<PlayerSeekableModel>{{0, 2}}));
    EXPECT_TRUE(d.engine->seekableRanges()->empty());
}
