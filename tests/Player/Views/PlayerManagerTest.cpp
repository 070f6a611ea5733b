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
#include "Support/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::vector<foundation::Value> g_payloads;

class PayloadModule : public host::Module {
public:
    void report(foundation::Value value)
    {
        std::lock_guard lock(g_mutex);
        g_payloads.push_back(std::move(value));
    }
};
const host::ModuleRegistrar<PayloadModule> registrar{"Payloads", {host::sync("report:", &PayloadModule::report)}};

// "FakePlayerView": a PlayerView on the engine below, so that its calls can be counted.
std::shared_ptr<viewtest::FakeVideoPlayer> g_fakeEngine;

class FakePlayerManager : public host::ViewManager {
public:
    std::shared_ptr<ui::View> view() override { return PlayerView::make(g_fakeEngine); }
};
const host::ViewManagerRegistrar<FakePlayerManager> fakeRegistrar{"FakePlayerView", {}, {}};

// One spinning thread per core for the life of the object: a loaded machine.
class BusyLoops {
public:
    BusyLoops()
    {
        for (unsigned i = 0, n = std::max(1u, std::thread::hardware_concurrency()); i < n; ++i)
            m_threads.emplace_back([this] {
                std::uint64_t spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    ++spins;
                m_spins += spins;
            });
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_spins{0};
    std::vector<std::thread> m_threads;
};

// Bytes the C and C++ heap of this process holds (every allocator arena and the large blocks
// mapped apart), in MiB. Unlike resident memory it leaves out what the allocator keeps in
// reserve and the stacks of ended threads that the C library keeps for new ones.
double heapInUseMiB()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kMountCycles = 40;
constexpr bool kMeasureMemory = false; // the sanitizers keep freed memory aside on purpose
#else
constexpr int kMountCycles = 300;
constexpr bool kMeasureMemory = true;
#endif

std::vector<foundation::Value> payloads()
{
    std::lock_guard lock(g_mutex);
    return g_payloads;
}

class PlayerManagerTest : public ::testing::Test {
protected:
    PlayerManagerTest() { std::lock_guard lock(g_mutex); g_payloads.clear(); }
    ~PlayerManagerTest() override { m_root.reset(); m_host.reset(); }

    void start(const std::string& props)
    {
        const std::string script = "AppRegistry.registerComponent('App', () => (p, rootTag) => {\n"
                                   "  globalThis.plain = UIManager.createView('View', {});\n"
                                   "  globalThis.tag = UIManager.createView('PlayerView', Object.assign({\n"
                                   "    option: {vo: 'null', ao: 'null'},\n"
                                   "    onPlayStateChange: e => NativeModules.Payloads.report(e.nativeEvent)}, "
                                   + props + "));\n"
                                   "  globalThis.rootTag = rootTag;\n"
                                   "  UIManager.setChildren(rootTag, [tag, plain]);\n});\n";
        m_host = host::Host::make("file://" + m_files.write("bundle.js", script));
        m_root = host::RootView::make(m_host, "App");
        m_root->setFrame({0, 0, 320, 480});
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return view() != nullptr; }, 60.0));
    }
    std::shared_ptr<PlayerView> view() const
    {
        return m_root && !m_root->subviews().empty() ? std::dynamic_pointer_cast<PlayerView>(m_root->subviews()[0]) : nullptr;
    }
    void script(const std::string& source) { m_host->evaluateScript(source, "step.js"); }
    static bool waitFor(const std::function<bool()>& done, double seconds = 120.0)
    {
        return dispatch::RunLoop::main().runUntil(done, seconds);
    }
    static bool has(int type)
    {
        for (const auto& p : payloads())
            if (p.value("type", -1) == type)
                return true;
        return false;
    }
    // The latest progress position received, or -1.
    static double lastPosition()
    {
        double last = -1;
        for (const auto& p : payloads())
            if (p.value("type", -1) == 0)
                last = p.at("position").get<double>();
        return last;
    }
    static void clearPayloads()
    {
        std::lock_guard lock(g_mutex);
        g_payloads.clear();
    }
    static std::string fileURL(const std::string& name) { return "file://" + enginetest::fixture(name); }

    foundation::Log::Capture m_log;
    testsupport::ScratchFiles m_files;
    std::shared_ptr<host::Host> m_host;
    std::shared_ptr<host::RootView> m_root;
};

TEST_F(PlayerManagerTest, PayloadsFromDurationThroughProgressToEndOfFile)
{
    start("{url: 'file://" + enginetest::fixture("clip.mkv") + "'}");
    ASSERT_TRUE(waitFor([] { return has(4); }));
    const auto all = payloads();
    double last = -1;
    bool sawDuration = false;
    for (const auto& p : all) {
        const auto type = p.at("type").get<int>();
        if (type == 3)
            sawDuration = true;
        if (type == 0) {
            EXPECT_EQ(p.size(), 3u) << p.dump();
            // Whole seconds of the 5 s clip once the duration is known; a progress event that
            // comes before the duration event may still carry 0.
            if (sawDuration)
                EXPECT_EQ(p.at("duration").get<int>(), 5) << p.dump();
            else
                EXPECT_TRUE(p.at("duration").get<int>() == 0 || p.at("duration").get<int>() == 5) << p.dump();
            EXPECT_GE(p.at("position").get<double>(), last) << p.dump();
            last = p.at("position").get<double>();
        } else {
            EXPECT_EQ(p.size(), 1u) << p.dump();
        }
    }
    EXPECT_TRUE(sawDuration);
    EXPECT_GT(last, 0);
    EXPECT_EQ(all.back().at("type").get<int>(), 4) << "end of file comes last";
}

TEST_F(PlayerManagerTest, StopWithAPlainViewsTagOrAnUnknownTagWritesOneErrorLine)
{
    start("{}");
    m_log.clear();
    script("NativeModules.PlayerViewManager.stop(plain); NativeModules.PlayerViewManager.stop(9999);");
    ASSERT_TRUE(waitFor([&] { return m_log.lines(foundation::Log::Channel::hostError).size() >= 2; }, 60.0));
    const auto errors = m_log.lines(foundation::Log::Channel::hostError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], std::string(PlayerManager::kNoViewLine) + "9999");
}

TEST_F(PlayerManagerTest, WrongKindsChangeNothingAndAreReported)
{
    start("{bgcolor: 'ff8000', title: 'a'}");
    ASSERT_TRUE(waitFor([&] { return view()->title() == std::optional<std::string>("a"); }, 60.0));
    m_log.clear();
    script("UIManager.updateView(tag, {bgcolor: 7, url: 3, option: [1], source: {type: 5}, title: 2});");
    ASSERT_TRUE(waitFor([&] { return m_log.lines(foundation::Log::Channel::hostError).size() >= 5; }, 60.0));
    EXPECT_EQ(view()->backgroundColor(), ui::Color::fromRGB(1.0, 128 / 255.0, 0.0));
    EXPECT_EQ(view()->title(), std::optional<std::string>("a"));
    script("UIManager.updateView(tag, {bgcolor: null});");
    ASSERT_TRUE(waitFor([&] { return view()->backgroundColor() == ui::Color::clear(); }, 60.0));
}

TEST_F(PlayerManagerTest, StopByTagThenANewUrlPlaysAgain)
{
    start("{url: '" + fileURL("clip10.mkv") + "'}");
    ASSERT_TRUE(waitFor([] { return lastPosition() > 0; }));
    auto engine = view()->player();
    auto audioTracks = [&] { return engine->audios().value_or(std::vector<PlayerTrackModel>{}).size(); };
    ASSERT_TRUE(waitFor([&] { return audioTracks() == 1; }));
    script("NativeModules.PlayerViewManager.stop(tag);");
    ASSERT_TRUE(waitFor([&] { return audioTracks() == 0; })) << "the file is closed";
    EXPECT_NE(view(), nullptr) << "the view stays in place";

    clearPayloads();
    script("UIManager.updateView(tag, {url: '" + fileURL("clip.mkv") + "'});");
    ASSERT_TRUE(waitFor([] { return lastPosition() > 0; }));
    EXPECT_EQ(audioTracks(), 2u) << "the new file's";
    EXPECT_EQ(view()->player(), engine);
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}

TEST_F(PlayerManagerTest, SourcesReachTheViewWithNestedPlaylists)
{
    const std::string srt = fileURL("external.srt");
    const std::string image = "file://" + std::string(VELMORA_SOURCE_DIR) + "/Resources/player/play.png";
    start("{url: '" + fileURL("clip.mkv") + "', source: ["
          "{type: 5, url: '" + srt + "'}, {type: 6, url: '" + image + "'}, {type: 7, url: '" + image + "#logo'},"
          "{type: 9, url: 'anything'}, {name: 'no type'},"
          "{type: 1, playlist: [{type: 5, url: '" + srt + "', playlist: [{type: 2, value: 'deep'}]}]}]}");
    ASSERT_TRUE(waitFor([&] { return view()->sources().has_value(); }, 60.0));
    const auto sources = *view()->sources();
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
    EXPECT_EQ(view()->contentView()->backdrop(), std::optional<std::string>(image));
    EXPECT_EQ(view()->controlView()->logo(), std::optional<std::string>(image + "#logo"));

    // The clip's own subtitle and the external one; the nested entry is not loaded.
    auto engine = view()->player();
    auto subtitleCount = [&] { return engine->subtitles().value_or(std::vector<PlayerTrackModel>{}).size(); };
    ASSERT_TRUE(waitFor([&] { return subtitleCount() >= 2; }));
    const double at = lastPosition();
    ASSERT_TRUE(waitFor([&] { return lastPosition() > at; }));
    EXPECT_EQ(subtitleCount(), 2u);
}

TEST_F(PlayerManagerTest, FullscreenRoundTripIsNotARemoval)
{
    auto root = ui::ViewController::make();
    auto window = ui::Window::make({0, 0, 320, 480});
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    start("{url: '" + fileURL("clip10.mkv") + "'}");
    root->view()->addSubview(m_root);
    ASSERT_TRUE(waitFor([] { return lastPosition() > 0; }));
    auto player = view();
    auto sender = ui::TapGestureRecognizer::make();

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
    EXPECT_FALSE(has(4));
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }, 10.0));
    m_root->removeFromSuperview();
}

TEST_F(PlayerManagerTest, RemovalInvalidatesThenDestructionCleansAgain)
{
    g_fakeEngine = viewtest::FakeVideoPlayer::make();
    start("{}");
    script("globalThis.fake = UIManager.createView('FakePlayerView', {});"
           "UIManager.setChildren(rootTag, [tag, plain, fake]);");
    std::shared_ptr<PlayerView> fake;
    ASSERT_TRUE(waitFor([&] {
        fake = m_root->subviews().size() == 3 ? std::dynamic_pointer_cast<PlayerView>(m_root->subviews()[2]) : nullptr;
        return fake != nullptr;
    }, 60.0));
    g_fakeEngine->takeCalls();
    auto& application = ui::Application::shared();
    application.setIdleTimerDisabled(true);

    script("UIManager.removeView(fake);");
    ASSERT_TRUE(waitFor([&] { return fake->superview() == nullptr; }, 60.0));
    EXPECT_EQ(g_fakeEngine->calls(), (std::vector<std::string>{"stop", "quit"}));
    EXPECT_FALSE(application.isIdleTimerDisabled()) << "the screen may sleep again";

    application.setIdleTimerDisabled(true);
    fake.reset(); // the last owner
    EXPECT_EQ(g_fakeEngine->calls(), (std::vector<std::string>{"stop", "quit", "stop", "quit"}));
    EXPECT_FALSE(application.isIdleTimerDisabled());
    g_fakeEngine.reset();

    // The real engine of the other view: its handle and its loop go with it.
    ASSERT_GE(PlayerViewModel::liveHandles(), 1u);
    std::weak_ptr<VideoPlayer> engine = view()->player();
    script("UIManager.removeView(tag);");
    ASSERT_TRUE(waitFor([&] { return view() == nullptr; }, 60.0));
    EXPECT_TRUE(waitFor([&] { return engine.expired(); }, 60.0));
    EXPECT_TRUE(waitFor([] { return PlayerViewModel::liveHandles() == 0; }));
    EXPECT_TRUE(waitFor([] { return PlayerViewModel::queue().liveWorkers() == 0; }));
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}

TEST_F(PlayerManagerTest, AScriptSessionFromMountToUnmountAndAgainUnderLoad)
{
    BusyLoops busy;
    auto& application = ui::Application::shared();
    auto root = ui::ViewController::make();
    auto window = ui::Window::make({0, 0, 320, 480});
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    // "source" before "url", as the application's own bundle gives them.
    const std::string srt = enginetest::fixture("external.srt");
    start("{source: [{type: 5, url: '" + srt + "'}], url: '" + fileURL("clip.mkv") + "'}");
    root->view()->addSubview(m_root);
    auto player = view();
    auto engine = std::dynamic_pointer_cast<PlayerViewModel>(player->player());
    ASSERT_NE(engine, nullptr);
    auto externalSubtitle = [&] {
        const int count = std::atoi(enginetest::property(*engine, "track-list/count").c_str());
        for (int i = 0; i < count; ++i)
            if (enginetest::property(*engine, ("track-list/" + std::to_string(i) + "/external-filename").c_str()) == srt)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(externalSubtitle)) << "the source's subtitle file";

    // To the end, then a new url: the pause tap pauses.
    ASSERT_TRUE(waitFor([] { return lastPosition() > 0; }));
    engine->seek(4);
    ASSERT_TRUE(waitFor([] { return has(4); }));
    EXPECT_FALSE(engine->isPlaying());
    clearPayloads();
    script("UIManager.updateView(tag, {url: '" + fileURL("clip10.mkv") + "'});");
    ASSERT_TRUE(waitFor([&] { return lastPosition() > 0 && engine->isPlaying(); }));
    ASSERT_TRUE(waitFor(externalSubtitle)) << "the new file gets the view's subtitle too";
    auto tap = ui::TapGestureRecognizer::make();
    player->controlView()->onPlayTap(*tap);
    ASSERT_TRUE(waitFor([&] { return !engine->isPlaying(); }));
    EXPECT_EQ(enginetest::property(*engine, "pause"), "yes");
    player->controlView()->onPlayTap(*tap);
    ASSERT_TRUE(waitFor([&] { return enginetest::property(*engine, "pause") == "no"; }));

    // Fullscreen, then the script removes the view.
    player->onFullscreenTap(*tap);
    ASSERT_NE(root->presentedViewController(), nullptr);
    EXPECT_TRUE(application.isStatusBarHidden());
    std::weak_ptr<PlayerViewModel> watchEngine = engine;
    engine.reset();
    player.reset();
    script("UIManager.removeView(tag);");
    ASSERT_TRUE(waitFor([&] { return view() == nullptr; }, 60.0));
    EXPECT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }, 10.0));
    EXPECT_FALSE(application.isStatusBarHidden());
    EXPECT_TRUE(waitFor([&] { return watchEngine.expired(); }, 60.0));
    EXPECT_TRUE(waitFor([] { return PlayerViewModel::liveHandles() == 0; }));

    // Mount a playing player, wait for its first progress, remove it; again and again.
    const std::string mount = "globalThis.p = UIManager.createView('PlayerView', {option: {vo: 'null', ao: 'null'},"
                              " url: '" + fileURL("clip.mkv") + "',"
                              " onPlayStateChange: e => NativeModules.Payloads.report(e.nativeEvent)});"
                              "UIManager.setChildren(rootTag, [p]);";
    std::size_t baseThreads = 0;
    double baseMemory = 0;
    for (int cycle = 0; cycle < kMountCycles; ++cycle) {
        clearPayloads();
        script(mount);
        ASSERT_TRUE(waitFor([] { return lastPosition() > 0; })) << "cycle " << cycle;
        script("UIManager.removeView(p);");
        ASSERT_TRUE(waitFor([&] { return m_root->subviews().empty(); }, 60.0)) << "cycle " << cycle;
        if (cycle == kMountCycles / 5) {
            ASSERT_TRUE(waitFor([] { return PlayerViewModel::liveHandles() == 0 && PlayerViewModel::queue().liveWorkers() == 0; }));
            baseThreads = enginetest::threadCount();
            baseMemory = heapInUseMiB();
        }
    }
    EXPECT_TRUE(waitFor([] { return PlayerViewModel::liveHandles() == 0; })) << "no mpv handle is left";
    EXPECT_TRUE(waitFor([] { return PlayerViewModel::queue().liveWorkers() == 0; })) << "no engine loop is left";
    EXPECT_TRUE(waitFor([&] { return enginetest::threadCount() <= baseThreads; }, 10.0))
        << enginetest::threadCount() << " threads, " << baseThreads << " before";
    if (kMeasureMemory) {
        // Over four fifths of the cycles a leak of 16 kB per cycle (an mpv handle or a player
        // view alone holds more) would show as 4 MiB.
        EXPECT_LT(heapInUseMiB() - baseMemory, 4.0) << "the heap grew from " << baseMemory << " MiB";
    }
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
    m_root->removeFromSuperview();
}

} // namespace
