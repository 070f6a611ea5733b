// End to end through the real host and real mpv: a script places "PlayerView" on the fixture clip.
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Registry.h"
#include "Platform/Host/RootView.h"
#include "FakeVideoPlayer.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Player/EngineSupport.h"
#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerContentView.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerManager.h"
#include "Player/Views/PlayerSourceModel.h"
#include "Player/Views/PlayerView.h"
#include "Player/Views/PlayerScriptFixture.h"
#include "Support/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using viewtest::payloads;

// "FakePlayerView": a PlayerView on the engine below, so that its calls can be counted.
std::shared_ptr<viewtest::FakeVideoPlayer> g_fakeEngine;

// A view manager for the name "FakePlayerView" whose views all run on g_fakeEngine, so a test has
// to set g_fakeEngine before its script creates such a view.
class FakePlayerManager : public host::ViewManager {
public:
    // Each call builds a new PlayerView, but all of them share the one fake engine, so the calls
    // it records add up across views.
    std::shared_ptr<ui::View> view() override { return PlayerView::make(g_fakeEngine); }
};
// Defined at namespace scope, so its constructor runs before any test body does.
const host::ViewManagerRegistrar<FakePlayerManager> fakeRegistrar{"FakePlayerView", {}, {}};

// All helpers (start, script, waitFor, view, m_log, m_root) come from PlayerScriptFixture; the
// empty subclass only gives these tests their own suite name.
class PlayerManagerTest : public viewtest::PlayerScriptFixture {};

TEST_F(PlayerManagerTest, PayloadsFromDurationThroughProgressToEndOfFile)
{
    start("{url: 'file://" + enginetest::fixture("clip.mkv") + "'}");
    // Type 4 is the end of the file; every later check reads the payloads gathered up to and after
    // it.
    ASSERT_TRUE(waitFor([] { return has(4); }));
    const auto all = payloads();
    // Starts below any position, so the first progress payload passes the never-backwards check.
    double last = -1;
    bool sawDuration = false;
    for (const auto& p : all) {
        const auto type = p.at("type").get<int>();
        // Type 3 is the duration event; from then on every progress payload has to carry 5.
        if (type == 3)
            sawDuration = true;
        if (type == 0) {
            // Progress payloads have exactly three keys: type, duration and position.
            EXPECT_EQ(p.size(), 3u) << p.dump();
            // Whole seconds of the 5 s clip once the duration is known; a progress event that
            // comes before the duration event may still carry 0.
            if (sawDuration)
                EXPECT_EQ(p.at("duration").get<int>(), 5) << p.dump();
            else
                EXPECT_TRUE(p.at("duration").get<int>() == 0 || p.at("duration").get<int>() == 5) << p.dump();
            // Positions never go back: each progress payload is at or after the one before it.
            EXPECT_GE(p.at("position").get<double>(), last) << p.dump();
            last = p.at("position").get<double>();
        } else {
            // Every other kind of event carries its type and nothing else.
            EXPECT_EQ(p.size(), 1u) << p.dump();
        }
    }
    EXPECT_TRUE(sawDuration);
    // At least one progress payload moved past 0, so the clip really played.
    EXPECT_GT(last, 0);
    // The file stays open at its end: mpv may still report its pause and its cache after the
    // end, but neither progress nor a duration.
    const auto end = std::find_if(all.begin(), all.end(), [](const foundation::Dictionary& p) { return p.at("type").get<int>() == 4; });
    ASSERT_NE(end, all.end());
    // Starts one past the first end event, so only later payloads are checked.
    for (auto it = end + 1; it != all.end(); ++it)
        EXPECT_TRUE(it->at("type").get<int>() != 0 && it->at("type").get<int>() != 3) << "after the end: " << it->dump();
}

TEST_F(PlayerManagerTest, StopWithAPlainViewsTagOrAnUnknownTagWritesOneErrorLine)
{
    start("{}");
    // Cleared so that only lines written for the two stop calls are counted.
    m_log.clear();
    // plain is the tag of a view that is not a PlayerView, and 9999 is a tag no view has; each
    // should yield one error line.
    script("NativeModules.PlayerViewManager.stop(plain); NativeModules.PlayerViewManager.stop(9999);");
    ASSERT_TRUE(waitFor([&] { return m_log.lines(foundation::Log::Channel::hostError).size() >= 2; }, 60.0));
    const auto errors = m_log.lines(foundation::Log::Channel::hostError);
    // Exactly two lines: the wait above allows more, and this check rules them out.
    ASSERT_EQ(errors.size(), 2u);
    // The unknown tag's line is kNoViewLine with the tag appended; the line for the plain view is
    // not checked.
    EXPECT_EQ(errors[1], std::string(PlayerManager::kNoViewLine) + "9999");
}

TEST_F(PlayerManagerTest, WrongKindsChangeNothingAndAreReported)
{
    start("{bgcolor: 'ff8000', title: 'a'}");
    ASSERT_TRUE(waitFor([&] { return view()->title() == std::optional<std::string>("a"); }, 60.0));
    m_log.clear();
    // Each of the five props has the wrong kind, so each should write one error line and leave its
    // value as it was.
    script("UIManager.updateView(tag, {bgcolor: 7, url: 3, option: [1], source: {type: 5}, title: 2});");
    ASSERT_TRUE(waitFor([&] { return m_log.lines(foundation::Log::Channel::hostError).size() >= 5; }, 60.0));
    // The colour is still the one from "ff8000": 255, 128 and 0 out of 255.
    EXPECT_EQ(view()->backgroundColor(), ui::Color::fromRGB(1.0, 128 / 255.0, 0.0));
    EXPECT_EQ(view()->title(), std::optional<std::string>("a"));
    // null is not a wrong kind: it resets the background to clear.
    script("UIManager.updateView(tag, {bgcolor: null});");
    ASSERT_TRUE(waitFor([&] { return view()->backgroundColor() == ui::Color::clear(); }, 60.0));
}

TEST_F(PlayerManagerTest, StopByTagThenANewUrlPlaysAgain)
{
    start("{url: '" + fileURL("clip10.mkv") + "'}");
    ASSERT_TRUE(waitFor([] { return lastPosition() > 0; }));
    auto engine = view()->player();
    // value_or makes a missing track list count as 0, so "no file open" and "no tracks" read the
    // same.
    auto audioTracks = [&] { return engine->audios().value_or(std::vector<PlayerTrackModel>{}).size(); };
    // The ten-second clip has one audio track; clip.mkv has two, which tells the two files apart
    // below.
    ASSERT_TRUE(waitFor([&] { return audioTracks() == 1; }));
    script("NativeModules.PlayerViewManager.stop(tag);");
    // stop closes the file, and the track count drops to 0.
    ASSERT_TRUE(waitFor([&] { return audioTracks() == 0; })) << "the file is closed";
    EXPECT_NE(view(), nullptr) << "the view stays in place";

    clearPayloads();
    // A new url on the same tag, so the view kept above plays again.
    script("UIManager.updateView(tag, {url: '" + fileURL("clip.mkv") + "'});");
    ASSERT_TRUE(waitFor([] { return lastPosition() > 0; }));
    EXPECT_EQ(audioTracks(), 2u) << "the new file's";
    // The same engine object plays the new file; stopping did not replace it.
    EXPECT_EQ(view()->player(), engine);
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}

TEST_F(PlayerManagerTest, SourcesReachTheViewWithNestedPlaylists)
{
    const std::string srt = fileURL("external.srt");
    const std::string image = "file://" + std::string(VELMORA_SOURCE_DIR) + "/Resources/player/play.png";
    // Six entries, among them an unknown type 9 and one with no type, plus a playlist nested two
    // levels deep.
    start("{url: '" + fileURL("clip.mkv") + "', source: ["
          "{type: 5, url: '" + srt + "'}, {type: 6, url: '" + image + "'}, {type: 7, url: '" + image + "#logo'},"
          "{type: 9, url: 'anything'}, {name: 'no type'},"
          "{type: 1, playlist: [{type: 5, url: '" + srt + "', playlist: [{type: 2, value: 'deep'}]}]}]}");
    ASSERT_TRUE(waitFor([&] { return view()->sources().has_value(); }, 60.0));
    const auto sources = *view()->sources();
    // Every entry is kept: the entry with no type reads as type 0, and type 9 is kept as it is.
    ASSERT_EQ(sources.size(), 6u);
    std::vector<unsigned long> types;
    for (const auto& entry : sources)
        types.push_back(entry->type());
    EXPECT_EQ(types, (std::vector<unsigned long>{5, 6, 7, 9, 0, 1}));
    ASSERT_TRUE(sources[5]->playlist());
    ASSERT_EQ(sources[5]->playlist()->size(), 1u);
    const auto& nested = (*sources[5]->playlist())[0];
    EXPECT_EQ(nested->type(), 5u);
    ASSERT_TRUE(nested->playlist());
    ASSERT_EQ(nested->playlist()->size(), 1u);
    EXPECT_EQ((*nested->playlist())[0]->value(), std::optional<std::string>("deep"));

    bool logged = false;
    for (const auto& line : m_log.lines())
        logged = logged || line.starts_with(PlayerManager::kSourcesLine);
    EXPECT_TRUE(logged);
    // The url of the type-6 entry becomes the backdrop, and the type-7 url becomes the logo with
    // its fragment kept.
    EXPECT_EQ(view()->contentView()->backdrop(), std::optional<std::string>(image));
    EXPECT_EQ(view()->controlView()->logo(), std::optional<std::string>(image + "#logo"));

    // The clip's own subtitle and the external one; the nested entry is not loaded.
    auto engine = view()->player();
    auto subtitleCount = [&] { return engine->subtitles().value_or(std::vector<PlayerTrackModel>{}).size(); };
    // The clip's own subtitle plus the external one.
    ASSERT_TRUE(waitFor([&] { return subtitleCount() >= 2; }));
    const double at = lastPosition();
    // Waiting for playback to move on gives a late third track, such as one loaded from the nested
    // entry, time to appear before the exact count is checked.
    ASSERT_TRUE(waitFor([&] { return lastPosition() > at; }));
    EXPECT_EQ(subtitleCount(), 2u);
}

TEST_F(PlayerManagerTest, FullscreenRoundTripIsNotARemoval)
{
    // A visible window with a root controller, so the fullscreen tap has something to present
    // from.
    auto root = ui::ViewController::make();
    auto window = ui::Window::make({0, 0, 320, 480});
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    start("{url: '" + fileURL("clip10.mkv") + "'}");
    // m_root is put under the window's root view so the player sits in the visible hierarchy.
    root->view()->addSubview(m_root);
    ASSERT_TRUE(waitFor([] { return lastPosition() > 0; }));
    auto player = view();
    auto sender = ui::TapGestureRecognizer::make();

    // The first tap presents the fullscreen controller, and the second dismisses it; playback has
    // to keep going through both.
    player->onFullscreenTap(*sender);
    ASSERT_NE(root->presentedViewController(), nullptr);
    double at = lastPosition();
    ASSERT_TRUE(waitFor([&] { return lastPosition() > at; })) << "playing on in fullscreen";
    player->onFullscreenTap(*sender);
    EXPECT_FALSE(player->isFullscreen());
    at = lastPosition();
    ASSERT_TRUE(waitFor([&] { return lastPosition() > at; })) << "playing on after it";

    EXPECT_EQ(view(), player) << "the host keeps the view in place";
    EXPECT_TRUE(player->player()->isPlaying());
    // No end event: leaving fullscreen neither removed the view nor ended the file.
    EXPECT_FALSE(has(4));
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
    // The dismissal may finish after the tap returns, so the wait allows up to 10 seconds.
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }, 10.0));
    // Detaching m_root leaves the window free for the next test.
    m_root->removeFromSuperview();
}

TEST_F(PlayerManagerTest, RemovalInvalidatesThenDestructionCleansAgain)
{
    // Set before the script runs, because the fake manager reads it when it builds the view.
    g_fakeEngine = viewtest::FakeVideoPlayer::make();
    start("{}");
    // Makes the root's children three views: the player, the plain view and the fake one, in that
    // order.
    script("globalThis.fake = UIManager.createView('FakePlayerView', {});"
           "UIManager.setChildren(rootTag, [tag, plain, fake]);");
    std::shared_ptr<PlayerView> fake;
    ASSERT_TRUE(waitFor([&] {
        // The fake one is the third subview once all three are in place.
        fake = m_root->subviews().size() == 3 ? std::dynamic_pointer_cast<PlayerView>(m_root->subviews()[2]) : nullptr;
        return fake != nullptr;
    }, 60.0));
    // Clears the calls made while the view was built, so the checks below see only what removal
    // and destruction cause.
    g_fakeEngine->takeCalls();
    auto& application = ui::Application::shared();
    // Turned on here so the test can see removal turn it off again.
    application.setIdleTimerDisabled(true);

    script("UIManager.removeView(fake);");
    ASSERT_TRUE(waitFor([&] { return fake->superview() == nullptr; }, 60.0));
    // Removal stops and quits the engine even though the test still holds the view.
    EXPECT_EQ(g_fakeEngine->calls(), (std::vector<std::string>{"stop", "quit"}));
    EXPECT_FALSE(application.isIdleTimerDisabled()) << "the screen may sleep again";

    application.setIdleTimerDisabled(true);
    fake.reset(); // the last owner
    // Dropping the last owner repeats stop and quit, four calls in all.
    EXPECT_EQ(g_fakeEngine->calls(), (std::vector<std::string>{"stop", "quit", "stop", "quit"}));
    EXPECT_FALSE(application.isIdleTimerDisabled());
    // Released so that no later test picks up this engine.
    g_fakeEngine.reset();

    // The real engine of the other view: its handle and its loop go with it.
    ASSERT_GE(PlayerViewModel::liveHandles(), 1u);
    // A weak pointer, so that the test itself does not keep the engine alive.
    std::weak_ptr<VideoPlayer> engine = view()->player();
    script("UIManager.removeView(tag);");
    ASSERT_TRUE(waitFor([&] { return view() == nullptr; }, 60.0));
    EXPECT_TRUE(waitFor([&] { return engine.expired(); }, 60.0));
    // Once the view is gone, the engine's handles and its queue's workers drop to 0.
    EXPECT_TRUE(waitFor([] { return PlayerViewModel::liveHandles() == 0; }));
    EXPECT_TRUE(waitFor([] { return PlayerViewModel::queue().liveWorkers() == 0; }));
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}
} // namespace
