/*
 * Tests PlayerContentView: a backdrop image view laid out under the render view, a view model made
 * lazily and only once and bound to the render layer's surface, and backdrops loaded through the
 * shared image loader, where a later call replaces an earlier one. Placed gives a 320 x 180 view
 * that is already laid out. BackdropFiles writes one-colour PNGs to a per-process temporary
 * directory and removes it afterwards. loaderIdle runs the main run loop until the loader has
 * nothing pending. PlayerViewModel::liveHandles is compared with its value at the start of each
 * test, so handles left by other tests do not matter.
 */
#include "Player/Views/PlayerContentView.h"

#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerRenderView.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Widgets/ImageView.h"

#include <mpv/client.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

using namespace ui;
namespace fs = std::filesystem;

namespace {

// Upper bound, in seconds, on each run-loop wait.
constexpr double waitSeconds = 10;

// A content view filling a root of 320 x 180, laid out.
struct Placed {
    Placed()
    {
        root->addSubview(view);
        // The edges are pinned to the root, so after layout the view's frame is the full 320 x
        // 180.
        layout::make(*view, [&](layout::ConstraintMaker& m) { m.edges().equalTo(*root); });
        root->layoutIfNeeded();
    }
    std::shared_ptr<View> root = View::make(Rect{0, 0, 320, 180});
    std::shared_ptr<PlayerContentView> view = PlayerContentView::make();
};

// Two 4 x 4 PNG files of one colour each, as file: URLs.
class BackdropFiles {
public:
    BackdropFiles()
    {
        fs::create_directories(m_dir);
        write("red.png", Color{1, 0, 0, 1});
        write("blue.png", Color{0, 0, 1, 1});
    }
    ~BackdropFiles()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string url(const std::string& name) const { return "file://" + (m_dir / name).string(); }

private:
    void write(const std::string& name, Color color)
    {
        ImageContext context({4, 4}, 1);
        context.begin();
        context.context().setFillColor(color);
        context.context().fillRect({0, 0, 4, 4});
        // A failed write fails the test, but ASSERT_TRUE returns only from write, so the
        // constructor goes on.
        ASSERT_TRUE(context.image()->writePNG((m_dir / name).string()));
        context.end();
    }
    fs::path m_dir = fs::temp_directory_path() / ("velmora-backdrop-" + std::to_string(::getpid()));
};

bool loaderIdle()
{
    // Runs the main run loop so that load completions are delivered, until nothing is pending or
    // the wait runs out.
    return dispatch::RunLoop::main().runUntil([] { return imageloader::ImageLoader::shared().pendingRequests() == 0; },
                                              waitSeconds);
}

} // namespace

TEST(PlayerContentViewTest, BackdropBelowRenderViewBothFillingTheView)
{
    // The count at the start, since other tests may leave handles alive.
    const std::size_t handles = PlayerViewModel::liveHandles();
    Placed p;
    const auto& subviews = p.view->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    EXPECT_EQ(subviews[0], p.view->backdropView());
    EXPECT_EQ(subviews[1], p.view->renderView());
    for (const auto& subview : subviews)
        EXPECT_EQ(subview->frame(), (Rect{0, 0, 320, 180}));
    EXPECT_EQ(p.view->backdropView()->alpha(), 0.9);
    EXPECT_EQ(p.view->backdropView()->contentMode(), ContentMode::scaleAspectFit);
    EXPECT_FALSE(p.view->backdropView()->image());
    EXPECT_FALSE(p.view->backgroundColor());
    EXPECT_EQ(PlayerViewModel::liveHandles(), handles); // no engine until it is asked for

    std::weak_ptr<PlayerContentView> weak = p.view;
    p.view->removeFromSuperview();
    p.view.reset();
    EXPECT_TRUE(weak.expired()); // the backdrop observer holds it weakly
}

TEST(PlayerContentViewTest, ViewModelIsMadeOnceOnTheRenderLayer)
{
    const std::size_t handles = PlayerViewModel::liveHandles();
    auto view = PlayerContentView::make();
    auto engine = view->viewModel();
    ASSERT_TRUE(engine);
    EXPECT_EQ(view->viewModel(), engine);
    EXPECT_EQ(PlayerViewModel::liveHandles(), handles + 1);
    ASSERT_TRUE(engine->hasHandle()); // the render layer is a MetalLayer

    std::int64_t wid = 0;
    // Reads mpv's "wid" property, the window it renders into, to compare it with the render view's
    // surface.
    engine->withHandle([&](mpv_handle* mpv) { mpv_get_property(mpv, "wid", MPV_FORMAT_INT64, &wid); });
    EXPECT_EQ(wid, view->renderView()->metalLayer()->surfaceHandle());

    engine->quit();
    // The count returns to the start value only while the main run loop runs, so it is pumped
    // here.
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return PlayerViewModel::liveHandles() == handles; },
                                                   waitSeconds));
}

TEST(PlayerContentViewTest, BackdropLoadsThroughTheImageLoader)
{
    BackdropFiles files;
    Placed p;
    auto backdrop = p.view->backdropView();

    // A second URL while the first is loading: only the second image arrives.
    p.view->setBackdrop(files.url("red.png"));
    p.view->setBackdrop(files.url("blue.png"));
    // Loading does not finish within the calls: right after them nothing is shown.
    EXPECT_FALSE(backdrop->image());
    ASSERT_TRUE(loaderIdle());
    ASSERT_TRUE(backdrop->image());
    // This is the blue file's pixel, so the result of the first request was dropped.
    EXPECT_EQ(backdrop->image()->pixel(1, 1), 0xFF0000FFu);

    // The same URL again clears the image at once and loads it again.
    p.view->setBackdrop(files.url("blue.png"));
    EXPECT_FALSE(backdrop->image());
    ASSERT_TRUE(loaderIdle());
    ASSERT_TRUE(backdrop->image());

    // Both an unset value and a string that is not a URL clear the backdrop without starting a
    // load.
    for (const std::optional<std::string>& none : {std::optional<std::string>{}, std::optional<std::string>{"not a url"}}) {
        SCOPED_TRACE(none.value_or("unset"));
        p.view->setBackdrop(files.url("red.png"));
        ASSERT_TRUE(loaderIdle());
        ASSERT_TRUE(backdrop->image());
        p.view->setBackdrop(none);
        EXPECT_FALSE(backdrop->image());
        EXPECT_EQ(imageloader::ImageLoader::shared().pendingRequests(), 0u); // nothing is fetched
    }
}
