// A script's whole session with the player on real mpv, on a loaded machine: mount with the
// source before the url, play to the end, a new url, pause, fullscreen, removal, and then
// hundreds of mounts and removals. Runs alone: its busy loops would slow every test beside it.
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerScriptFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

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

class PlayerSessionTest : public viewtest::PlayerScriptFixture {};

TEST_F(PlayerSessionTest, FromMountToUnmountAndAgainUnderLoad)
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
