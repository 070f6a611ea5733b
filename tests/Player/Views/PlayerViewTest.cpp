/*
 * Checks PlayerView against a fake engine: play events that onPlayEvent queues onto the main queue
 * and passes to the script's onPlayStateChange callback, subtitle sources kept across urls,
 * teardown by invalidate, removal and destruction, and how the bar shows times at the edges.
 * makeView wires each view's callback into a Sent record, so a test can run the main run loop
 * until a given number of payloads has arrived. drainMainQueue waits until the work queued so far
 * has run. Engine calls are read as strings from the fake, and takeCalls clears them between steps
 * so each check sees only its own step's calls.
 */
#include "Player/Views/PlayerView.h"

#include "FakeVideoPlayer.h"
#include "IconBundle.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Widgets/Label.h"
#include "Player/Views/PlayerContentView.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Widgets/ActivityIndicatorView.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerEventView.h"
#include "Player/Views/PlayerSlider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using viewtest::FakeVideoPlayer;

namespace {

struct Sent {
    std::vector<foundation::Dictionary> payloads;
};

// The callback keeps sent by reference, so sent must outlive every payload the view delivers; each
// test here declares it before the view.
std::shared_ptr<PlayerView> makeView(const std::shared_ptr<FakeVideoPlayer>& engine, Sent& sent)
{
    auto view = PlayerView::make(engine);
    view->setOnPlayStateChange([&sent](const foundation::Dictionary& p) { sent.payloads.push_back(p); });
    return view;
}

// The calls of one kind ("loadVideo", "loadSubtitles") in order, with their arguments.
std::vector<std::string> callsOf(FakeVideoPlayer& engine, const std::vector<std::string>& kinds)
{
    // A call is kept when it starts with one of the kinds (rfind at 0), in the order the engine
    // received the calls.
    std::vector<std::string> kept;
    for (const std::string& call : engine.calls())
        for (const std::string& kind : kinds)
            if (call.rfind(kind, 0) == 0)
                kept.push_back(call);
    return kept;
}

PlayerSourceModel::List subtitleSources(const std::vector<std::string>& urls)
{
    // Each url becomes one entry with type 5 and that url; listFromValue's result is dereferenced,
    // so the list must parse.
    foundation::Value list = foundation::Value::array();
    for (const std::string& url : urls)
        list.push_back({{"type", 5}, {"url", url}});
    return *PlayerSourceModel::listFromValue(list);
}

// Lets the main queue run what is queued now.
void drainMainQueue()
{
    bool done = false;
    // The marker is queued behind whatever is already on the main queue, so by the time it sets
    // done the earlier work has run.
    dispatch::mainQueue().async([&done] { done = true; });
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return done; }, 5.0));
}

// An engine whose stop records whether it ran on the main thread, as ~PlayerView stops it.
class ThreadRecordingPlayer final : public FakeVideoPlayer {
public:
    // Calls through to the fake so the stop is still recorded, then notes whether it ran off the
    // main thread; the flag is atomic because the test reads it from the main thread.
    void stop() override
    {
        FakeVideoPlayer::stop();
        if (!dispatch::RunLoop::isMainThread())
            m_stoppedOffMain = true;
    }
    std::atomic<bool> m_stoppedOffMain{false};
};

} // namespace

TEST(PlayerViewTest, PlayEventsHopToTheMainQueueInOrderWithTheirPayloads)
{
    auto engine = FakeVideoPlayer::make();
    engine->setDuration(300);
    Sent sent;
    auto view = makeView(engine, sent);
    EXPECT_TRUE(view->eventsView()->indicator()->isAnimating());

    // Four events in a row, one of them with no time; none is delivered until the main run loop
    // runs.
    view->onPlayEvent(PlayerEventTypeProgress, {{"time", 12.7}});
    view->onPlayEvent(PlayerEventTypePause, {{"state", 1}});
    // A raw code 6 still reaches the script, carrying only its type.
    view->onPlayEvent(static_cast<PlayerEventType>(6), {{"state", 1}});
    view->onPlayEvent(PlayerEventTypeProgress, foundation::Dictionary::object());
    EXPECT_TRUE(sent.payloads.empty()); // queued, not run in place
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return sent.payloads.size() == 4; }, 5.0));

    // A progress payload takes its duration from the engine (300) and its position from the
    // event's time; the pause and raw events carry only their type, and a progress with no time
    // reports position 0.
    EXPECT_EQ(sent.payloads[0], (foundation::Dictionary{{"type", 0}, {"duration", 300}, {"position", 12.7}}));
    EXPECT_EQ(sent.payloads[1], (foundation::Dictionary{{"type", 1}}));
    EXPECT_EQ(sent.payloads[2], (foundation::Dictionary{{"type", 6}}));
    EXPECT_EQ(sent.payloads[3], (foundation::Dictionary{{"type", 0}, {"duration", 300}, {"position", 0}}));
    EXPECT_FALSE(view->eventsView()->indicator()->isAnimating()); // stopped by the 12.7 s progress
}

TEST(PlayerViewTest, InvalidateAndDestructionEachStopAndQuitTheEngine)
{
    auto engine = FakeVideoPlayer::make();
    Sent sent;
    auto parent = ui::View::make();
    auto view = makeView(engine, sent);
    parent->addSubview(view);
    engine->takeCalls();

    // invalidate removes the view from its parent and stops and quits the engine; destroying the
    // view does both again, hence stop and quit twice.
    view->invalidate();
    EXPECT_EQ(view->superview(), nullptr);
    view.reset();
    EXPECT_EQ(engine->calls(), (std::vector<std::string>{"stop", "quit", "stop", "quit"}));
}

TEST(PlayerViewTest, EveryLoadedFileGetsTheSourcesSubtitlesWhateverThePropOrder)
{
    struct Case {
        const char* name;
        bool sourceFirst;
    };
    for (const Case c : {Case{"source before url", true}, Case{"url before source", false}}) {
        auto engine = FakeVideoPlayer::make();
        Sent sent;
        auto view = makeView(engine, sent);
        // One prop update: both set in the same main-queue turn.
        if (c.sourceFirst) {
            view->setSources(subtitleSources({"a.srt", "b.srt"}));
            view->loadVideo("one.mkv");
        } else {
            view->loadVideo("one.mkv");
            view->setSources(subtitleSources({"a.srt", "b.srt"}));
        }
        drainMainQueue();
        EXPECT_EQ(callsOf(*engine, {"loadVideo", "loadSubtitles"}),
                  (std::vector<std::string>{"loadVideo one.mkv", "loadSubtitles a.srt,b.srt"})) << c.name;

        // A later url alone: the unchanged list goes to the new file.
        engine->takeCalls();
        view->loadVideo("two.mkv");
        drainMainQueue();
        EXPECT_EQ(callsOf(*engine, {"loadVideo", "loadSubtitles"}),
                  (std::vector<std::string>{"loadVideo two.mkv", "loadSubtitles a.srt,b.srt"})) << c.name;

        // A new source alone replaces the list: its files reach the playing file and the next.
        engine->takeCalls();
        // A new list alone is sent to the playing file at once, then again after three.mkv loads,
        // and becomes subtitleURLs.
        view->setSources(subtitleSources({"c.srt"}));
        drainMainQueue();
        view->loadVideo("three.mkv");
        drainMainQueue();
        EXPECT_EQ(callsOf(*engine, {"loadVideo", "loadSubtitles"}),
                  (std::vector<std::string>{"loadSubtitles c.srt", "loadVideo three.mkv", "loadSubtitles c.srt"})) << c.name;
        EXPECT_EQ(view->subtitleURLs(), std::vector<std::string>{"c.srt"});
    }
}

TEST(PlayerViewTest, ANewUrlAfterTheEndShowsPauseAndClearsTheLastFilesRanges)
{
    viewtest::IconBundle icons;
    auto engine = FakeVideoPlayer::make();
    engine->setDuration(7200);
    Sent sent;
    auto view = makeView(engine, sent);
    auto bar = view->controlView();
    view->loadVideo("long.mkv");
    engine->setPlaying(true);
    // Ranges, the last progress and the end of file make three payloads; after the end the button
    // shows play.
    view->onPlayEvent(PlayerEventTypeSeekableRanges, {{"state", 1}});
    view->onPlayEvent(PlayerEventTypeProgress, {{"time", 7199.0}});
    engine->setPlaying(false);
    view->onPlayEvent(PlayerEventTypeEndOfFile, {{"state", 1}});
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return sent.payloads.size() == 3; }, 5.0));
    EXPECT_EQ(icons.iconOf(*bar->playButton()), "player/play");

    // The fake engine, like the real one, answers 0 and no ranges for the new file until it
    // reports; the bar drops the old ranges at once.
    bar->sliderBar()->setSeekableRanges(std::make_shared<std::vector<PlayerSeekableModel>>(1), 7200);
    engine->setDuration(0);
    view->loadVideo("stream");
    // Checked before any main-queue run: loadVideo drops the ranges at once.
    EXPECT_EQ(bar->sliderBar()->ranges(), nullptr);
    engine->setPlaying(true);
    view->onPlayEvent(PlayerEventTypeProgress, {{"time", 0.5}});
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return sent.payloads.size() == 4; }, 5.0));
    EXPECT_EQ(icons.iconOf(*bar->playButton()), "player/pause");
    // With the duration now 0, the label reads zero for both position and total.
    EXPECT_EQ(bar->durationLabel()->text(), std::optional<std::string>("0:00:00 / 0:00:00"));

    engine->takeCalls();
    auto tap = ui::TapGestureRecognizer::make();
    // A tap handler run with a bare recognizer: the button showing pause means the tap sends pause
    // and switches the icon to play.
    bar->onPlayTap(*tap);
    EXPECT_EQ(engine->calls(), std::vector<std::string>{"pause"});
    EXPECT_EQ(icons.iconOf(*bar->playButton()), "player/play");
}

TEST(PlayerViewTest, ALastReferenceLetGoOnTheEngineThreadDestroysTheViewOnTheMainThread)
{
    auto engine = std::make_shared<ThreadRecordingPlayer>();
    Sent sent;
    auto view = makeView(engine, sent);
    std::weak_ptr<PlayerView> watch = view;

    std::mutex mutex;
    std::condition_variable changed;
    bool reported = false;
    bool released = false;
    // The engine's loop: it holds the delegate while it reports and lets go afterwards.
    std::thread loop([&] {
        // delegate() hands the thread a strong reference to the view, which it keeps until
        // released is set.
        std::shared_ptr<VideoPlayerDelegate> target = engine->delegate();
        target->onPlayEvent(PlayerEventTypeProgress, {{"time", 1.0}});
        std::unique_lock lock(mutex);
        reported = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        target.reset(); // the last reference
    });
    {
        std::unique_lock lock(mutex);
        // Bounded at 10 seconds so a thread that never reports fails the test.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return reported; }));
    }
    // The queued report runs and lets go of its reference; then the script drops the view.
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return sent.payloads.size() == 1; }, 5.0));
    // From here the thread's reference is the only one left.
    view.reset();
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    loop.join();
    // After join the thread's reset has dropped the view's last strong reference.
    EXPECT_TRUE(watch.expired());
    // quit is awaited on the main run loop, and stop is then checked to have run on the main
    // thread, which shows the teardown was carried out there.
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return engine->count("quit") == 1; }, 5.0));
    EXPECT_FALSE(engine->m_stoppedOffMain.load()) << "the view was destroyed off the main thread";
}

TEST(PlayerViewTest, RemovingOrInvalidatingAFullscreenPlayerDismissesItsController)
{
    auto& application = ui::Application::shared();
    // The same checks after invalidate and after plain removal from the superview.
    for (const bool invalidate : {true, false}) {
        auto root = ui::ViewController::make();
        auto window = ui::Window::make({0, 0, 320, 480});
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        std::weak_ptr<FakeVideoPlayer> watchEngine;
        std::weak_ptr<ui::ViewController> watchController;
        {
            auto engine = FakeVideoPlayer::make();
            watchEngine = engine;
            Sent sent;
            auto view = makeView(engine, sent);
            root->view()->addSubview(view);
            auto tap = ui::TapGestureRecognizer::make();
            // Entering fullscreen presents a controller above the root and hides the status bar.
            view->onFullscreenTap(*tap);
            ASSERT_TRUE(view->isFullscreen());
            watchController = root->presentedViewController();
            ASSERT_NE(watchController.lock(), nullptr);
            EXPECT_TRUE(application.isStatusBarHidden());

            if (invalidate)
                view->invalidate();
            else
                view->removeFromSuperview();
            // Either way the content view is put back in the player view and both view and bar
            // leave fullscreen at once.
            EXPECT_FALSE(view->isFullscreen()) << invalidate;
            EXPECT_EQ(view->contentView()->superview(), view) << "the layers are back in the view";
            EXPECT_FALSE(view->controlView()->isFullscreen());
            // A tap on the exit button once the view has gone does nothing more.
            view->onFullscreenTap(*tap);
            EXPECT_FALSE(view->isFullscreen());
        }
        // The dismissal finishes on the main run loop, not at once; the status bar and its
        // controller come back to the root.
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return root->presentedViewController() == nullptr; }, 5.0))
            << invalidate;
        EXPECT_FALSE(application.isStatusBarHidden()) << invalidate;
        EXPECT_EQ(window->viewControllerForStatusBarAppearance(), root) << invalidate;
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return watchController.expired(); }, 5.0)) << invalidate;
        // Once the view's block has ended and the controller is gone, nothing holds the engine.
        EXPECT_TRUE(watchEngine.expired()) << "nothing keeps the engine alive";
    }
}

TEST(PlayerViewTest, ProgressTimesOutOfEveryRangeSaturateOnTheBar)
{
    auto engine = FakeVideoPlayer::make();
    // A duration of UINT64_MAX s: the total saturates to 4294967295 s, which the label shows as
    // 1193046:28:15, and the slider's maximum to 2147483647.
    engine->setDuration(UINT64_MAX);
    Sent sent;
    auto view = makeView(engine, sent);
    auto bar = view->controlView();
    struct Case {
        double time;
        float slider;
        const char* label;
    };
    // The slider's maximum is the largest 32-bit count; the label's counter is 32 bits unsigned.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0.0f, "0:00:00 / 1193046:28:15"},
        {-5.5, 0.0f, "0:00:00 / 1193046:28:15"},
        {1e300, 2147483647.0f, "1193046:28:15 / 1193046:28:15"},
        {3661.9, 3661.0f, "1:01:01 / 1193046:28:15"},
    };
    // NaN and -5.5 both read as 0; 1e300 saturates the slider at its maximum and the label at the
    // same total; 3661.9 s is cut to 3661 s, shown as 1:01:01.
    for (const Case& c : cases) {
        const std::size_t before = sent.payloads.size();
        view->onPlayEvent(PlayerEventTypeProgress, {{"time", c.time}});
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return sent.payloads.size() == before + 1; }, 5.0));
        EXPECT_EQ(bar->sliderBar()->maximumValue(), 2147483647.0f) << c.time;
        EXPECT_EQ(bar->sliderBar()->value(), c.slider) << c.time;
        EXPECT_EQ(bar->durationLabel()->text(), std::optional<std::string>(c.label)) << c.time;
    }
}

TEST(PlayerViewTest, ANewUrlShowsNoTimeOfTheEarlierFileUntilTheNewOneReports)
{
    viewtest::IconBundle icons;
    // The bar's time as "label | slider value of maximum | progress completed of total".
    const auto shown = [](PlayerControlView& bar) {
        const auto slider = bar.sliderBar();
        return bar.durationLabel()->text().value_or("(none)") + " | " + std::to_string(slider->value()) + " of "
               + std::to_string(slider->maximumValue()) + " | " + std::to_string(bar.progress()->completedUnitCount())
               + " of " + std::to_string(bar.progress()->totalUnitCount());
    };
    struct Case {
        const char* name;
        std::optional<std::string> url;
        bool reportsQueuedAtTheUrl; // the earlier file's progress and end still on the main queue
        const char* after;
    };
    const std::string earlier = "0:00:02 / 0:00:10 | 2.000000 of 10.000000 | 2 of 10";
    // The look of a bar that has never had a file: no label text, slider 0 of 1, progress 0 of 0.
    const std::string fresh = " | 0.000000 of 1.000000 | 0 of 0";
    // A failing or missing new file clears the bar at once; an unset url loads nothing and leaves
    // the earlier file's time up.
    const Case cases[] = {
        {"a url that fails", "http://127.0.0.1:9/missing.mkv", false, fresh.c_str()},
        {"a missing file, the earlier file's reports still queued", "/nonexistent/missing.mkv", true, fresh.c_str()},
        {"an unset url loads nothing", std::nullopt, false, earlier.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = FakeVideoPlayer::make();
        Sent sent;
        auto view = makeView(engine, sent);
        auto bar = view->controlView();
        const std::string newBar = shown(*bar);
        view->loadVideo("ten-seconds.mkv");
        engine->setDuration(10);
        engine->setPlaying(true);
        // 2.4 s of 10 shows as 0:00:02 and 2 of 10: the time is cut to whole seconds.
        view->onPlayEvent(PlayerEventTypeProgress, {{"time", 2.4}});
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return sent.payloads.size() == 1; }, 5.0));
        ASSERT_EQ(shown(*bar), earlier);

        if (c.reportsQueuedAtTheUrl) {
            // The earlier file's time 9.9 and end are queued before the new url; they still reach
            // the script but not the bar or the button.
            view->onPlayEvent(PlayerEventTypeProgress, {{"time", 9.9}});
            view->onPlayEvent(PlayerEventTypeEndOfFile, {{"state", 1}});
        }
        view->loadVideo(c.url);
        if (c.url)
            engine->setDuration(0); // as the real engine: no duration until the new file reports one
        // Runs whatever is queued, including any earlier-file reports, before the bar is read.
        drainMainQueue();
        EXPECT_EQ(shown(*bar), c.after);
        EXPECT_EQ(icons.iconOf(*bar->playButton()), "player/pause") << "the earlier file's end shows nothing";
        EXPECT_EQ(sent.payloads.size(), c.reportsQueuedAtTheUrl ? 3u : 1u) << "the script still hears them";
        if (c.url) {
            EXPECT_EQ(shown(*bar), newBar);
        }

        // The new file's own report shows again.
        engine->setDuration(7);
        // A report after the new load shows again: 1 of 7.
        view->onPlayEvent(PlayerEventTypeProgress, {{"time", 1.0}});
        drainMainQueue();
        EXPECT_EQ(shown(*bar), "0:00:01 / 0:00:07 | 1.000000 of 7.000000 | 1 of 7");
    }
}
