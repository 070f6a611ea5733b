#include "LoopbackServer.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Widgets/ImageView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using dispatch::RunLoop;
using imageloader::ImageLoader;

namespace {

namespace fs = std::filesystem;

constexpr double waitSeconds = 10.0;

// Pixel widths tell the images apart.
std::string pngBytes(int width)
{
    const fs::path path = fs::temp_directory_path() / ("velmora-imageloader-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(width) + ".png");
    EXPECT_TRUE(ui::Image::make(width, 1)->writePNG(path.string()));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    fs::remove(path);
    return bytes.str();
}

class ImageLoaderTest : public ::testing::Test {
protected:
    ImageLoaderTest()
        : m_file(fs::temp_directory_path() / ("velmora-imageloader-" + std::to_string(::getpid()) + "-file.png")),
          server({
              {"/three.png", {200, pngBytes(3), {}, false}},
              {"/slow.png", {200, pngBytes(5), {}, true}},
              {"/missing.png", {404, "not here", {}, false}},
              {"/garbage.png", {200, std::string(64, 'x'), {}, false}},
              {"/moved.png", {302, "", "/three.png", false}},
              {"/to-file.png", {302, "", "file://" + m_file.string(), false}},
          })
    {
        std::ofstream(m_file, std::ios::binary) << pngBytes(2);
    }
    ~ImageLoaderTest() override { fs::remove(m_file); }

    std::string fileURL() const { return "file://" + m_file.string(); }

    // Waits until every request of the loader has finished and its main-thread work has run.
    void settle()
    {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return loader.pendingRequests() == 0; }, waitSeconds));
        RunLoop::main().drain();
    }

    static int widthOf(const std::shared_ptr<ui::ImageView>& view)
    {
        return view->image() ? view->image()->pixelWidth() : 0;
    }

    static std::shared_ptr<ui::ImageView> viewWithImage() { return ui::ImageView::make(ui::Image::make(1, 1)); }

    fs::path m_file;
    LoopbackServer server;
    ImageLoader loader;
};

} // namespace

TEST_F(ImageLoaderTest, LoadsFileAndHttpImagesIntoTheirViews)
{
    auto fromFile = ui::ImageView::make();
    auto fromServer = ui::ImageView::make();
    auto redirected = ui::ImageView::make();
    loader.setImage(fromFile, fileURL());
    loader.setImage(fromServer, server.url("/three.png"));
    loader.setImage(redirected, server.url("/moved.png"));
    EXPECT_EQ(loader.pendingRequests(), 3u); // one view's request does not cancel another's
    settle();
    EXPECT_EQ(widthOf(fromFile), 2);
    EXPECT_EQ(widthOf(fromServer), 3);
    EXPECT_EQ(widthOf(redirected), 3);
}

TEST_F(ImageLoaderTest, ALaterRequestCancelsTheEarlierOneAndClearsAtOnce)
{
    auto view = viewWithImage();
    loader.setImage(view, server.url("/slow.png"));
    EXPECT_EQ(view->image(), nullptr);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.stalling() == 1; }, waitSeconds));

    loader.setImage(view, fileURL());
    EXPECT_EQ(view->image(), nullptr);
    settle();
    EXPECT_EQ(widthOf(view), 2);
    // The slow transfer is given up, not just ignored: the client hangs up.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.hungUp() == 1; }, waitSeconds));
    RunLoop::main().drain();
    EXPECT_EQ(widthOf(view), 2);

    // A request without a URL cancels as well.
    loader.setImage(view, server.url("/slow.png"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.stalling() == 1; }, waitSeconds));
    loader.setImage(view, std::nullopt);
    EXPECT_EQ(loader.pendingRequests(), 0u);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.hungUp() == 2; }, waitSeconds));
    RunLoop::main().drain();
    EXPECT_EQ(view->image(), nullptr);
}

TEST_F(ImageLoaderTest, NoURLOnlyClears)
{
    auto view = viewWithImage();
    loader.setImage(view, std::nullopt);
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_EQ(loader.pendingRequests(), 0u);
    RunLoop::main().drain();
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ImageLoaderTest, FailuresLeaveTheViewEmptyAndLogNothing)
{
    const std::string urls[] = {
        "",
        "not a url",
        m_file.string(), // a path is not a URL
        "ftp://127.0.0.1/three.png",
        "file:///nonexistent/velmora/none.png",
        "http://127.0.0.1:1/three.png", // nothing listens there
        server.url("/missing.png"),
        server.url("/garbage.png"),
        server.url("/to-file.png"), // a server cannot redirect to a local file
    };
    foundation::Log::Capture log;
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto view = viewWithImage();
        loader.setImage(view, url);
        EXPECT_EQ(view->image(), nullptr);
        settle();
        EXPECT_EQ(view->image(), nullptr);
    }
    EXPECT_TRUE(log.lines(foundation::Log::Channel::system).empty());
    EXPECT_TRUE(log.lines(foundation::Log::Channel::hostError).empty());
    EXPECT_EQ(server.requests(), 3);
}

TEST_F(ImageLoaderTest, TheTransferOfAFreedViewIsGivenUp)
{
    auto view = ui::ImageView::make();
    loader.setImage(view, server.url("/slow.png"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.stalling() == 1; }, waitSeconds));
    view.reset();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.hungUp() == 1; }, waitSeconds));
    settle();
}
