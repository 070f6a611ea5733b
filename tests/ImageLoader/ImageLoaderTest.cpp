/*
 * Drives ImageLoader against local files and a LoopbackServer. Each test calls setImage with a
 * view and a URL, runs the main run loop until pendingRequests reaches zero, and then checks the
 * view's image by its pixel width. The fixture serves fixed routes (valid PNGs of width 3 and 5, a
 * 404, garbage, and two redirects) and writes a PNG of width 2 as the local file, so the width
 * tells which source reached the view. Further tests load fixture files from VELMORA_FIXTURES or
 * the build directory. They read /proc/self to bound peak memory and to count threads named
 * "image-", which covers cancellation, size limits, thread use and how fast the loader shuts down.
 */
#include "Support/LoopbackServer.h"
#include "TestResolver.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "Platform/ImageLoader/TransferThread.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Widgets/ImageView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using dispatch::RunLoop;
using imageloader::ImageLoader;

namespace {

namespace fs = std::filesystem;

// An upper limit only: waits end as soon as their condition holds. Sanitizer builds move
// large bodies several times slower.
constexpr double waitSeconds = 60.0;

// Pixel widths tell the images apart.
std::string pngBytes(int width)
{
    // The name includes the process id and the width, so parallel test processes and different
    // widths never share a file.
    const fs::path path = fs::temp_directory_path() / ("velmora-imageloader-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(width) + ".png");
    // A width by 1 image; only the width is used to tell images apart.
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
        // The file is written after the server is built but before any test body runs.
        std::ofstream(m_file, std::ios::binary) << pngBytes(2);
    }
    ~ImageLoaderTest() override { fs::remove(m_file); }

    std::string fileURL() const { return "file://" + m_file.string(); }

    // Waits until every request of the loader has finished and its main-thread work has run.
    void settle()
    {
        // runUntil returns false on timeout, which fails the test instead of hanging it. drain
        // then runs the main-thread callbacks that finished requests left queued.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return loader.pendingRequests() == 0; }, waitSeconds));
        RunLoop::main().drain();
    }

    static int widthOf(const std::shared_ptr<ui::ImageView>& view)
    {
        // Gives 0 for an empty view, so a check for a width also checks that some image arrived.
        return view->image() ? view->image()->pixelWidth() : 0;
    }

    // Starts with a 1x1 image so a test can see that setImage clears the view.
    static std::shared_ptr<ui::ImageView> viewWithImage() { return ui::ImageView::make(ui::Image::make(1, 1)); }

    fs::path m_file;
    LoopbackServer server;
    // Declared last, so it is destroyed first, while the server and the file still exist.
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
    // All three requests are pending at the same time, one for each view.
    EXPECT_EQ(loader.pendingRequests(), 3u); // one view's request does not cancel another's
    settle();
    EXPECT_EQ(widthOf(fromFile), 2);
    EXPECT_EQ(widthOf(fromServer), 3);
    // The 302 from /moved.png was followed to /three.png, giving width 3.
    EXPECT_EQ(widthOf(redirected), 3);
}

TEST_F(ImageLoaderTest, ALaterRequestCancelsTheEarlierOneAndClearsAtOnce)
{
    auto view = viewWithImage();
    loader.setImage(view, server.url("/slow.png"));
    // setImage clears the old image right away, before any transfer starts.
    EXPECT_EQ(view->image(), nullptr);
    // Waits until the server is holding the slow request, so the next call cancels a transfer that
    // is really in flight.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.stalling() == 1; }, waitSeconds));

    loader.setImage(view, fileURL());
    EXPECT_EQ(view->image(), nullptr);
    settle();
    EXPECT_EQ(widthOf(view), 2);
    // The slow transfer is given up, not just ignored: the client hangs up.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.hungUp() == 1; }, waitSeconds));
    RunLoop::main().drain();
    // After the hang-up is handled, the cancelled transfer has not replaced the newer image.
    EXPECT_EQ(widthOf(view), 2);

    // A request without a URL cancels as well.
    loader.setImage(view, server.url("/slow.png"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.stalling() == 1; }, waitSeconds));
    loader.setImage(view, std::nullopt);
    // Cancelling with no URL drops the request from pendingRequests at once, not later.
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
    // A call with no URL never contacts the server.
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ImageLoaderTest, FailuresLeaveTheViewEmptyAndLogNothing)
{
    // Only the last three URLs reach the server, which gives the count of 3 below. The others fail
    // before sending anything: empty, malformed, a bare path, an unsupported scheme, a missing
    // file, and a closed port.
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
    // Captures log lines while it lives; failed loads must log nothing on either the system or the
    // hostError channel.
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
    // Releasing the last reference to the view is enough to make the client hang up; no further
    // setImage call is needed.
    view.reset();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.hungUp() == 1; }, waitSeconds));
    settle();
}

namespace {

// Files made by tests/fixtures/make_hostile_images.py.
fs::path hostile(const std::string& name)
{
    const char* fixtures = std::getenv("VELMORA_FIXTURES");
    // The environment variable overrides the fixture directory under the build tree.
    return fs::path(fixtures ? fixtures : VELMORA_BINARY_DIR "/fixtures") / "hostile" / name;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A field of /proc/self/status in KiB (or a count), -1 when absent.
long status(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // rfind with position 0 tests for a prefix. stol skips the spaces after the colon and stops
    // before the unit, so "VmHWM:   1234 kB" gives 1234.
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Threads of this process whose name starts with `prefix`.
long threadsNamed(const std::string& prefix)
{
    long count = 0;
    // Each entry under /proc/self/task is one thread of the process, and its comm file holds the
    // thread's name.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind(prefix, 0) == 0)
            ++count;
    }
    return count;
}

// Resets the peak resident size to the current one and returns it.
long resetPeakKiB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    // Read right after the reset, the peak equals the current resident size and becomes the
    // baseline.
    return status("VmHWM");
}

const char* const hostileFiles[] = {
    "wrap16.png", "bomb16384.png", "bomb23170.png", "bomb30000.png", "bomb16384.jpg", "bomb23170.jpg",
    "bomb30000.jpg", "wide40000.png", "huffman_bad_code.jpg", "truncated_rgba_half.png", "scans64_4000.jpg",
};

} // namespace

TEST_F(ImageLoaderTest, HostileImagesLeaveTheViewEmptyWithoutTheirMemory)
{
    // Each file is also served over HTTP under its own name.
    for (const char* file : hostileFiles)
        server.add(std::string("/") + file, {200, readFile(hostile(file)), {}, false});
    for (const char* file : hostileFiles) {
        // A few MiB for buffers and the transfer thread, and the file's own bytes a few times over
        // (server, transfer and sanitizer shadow copies, under 1 MiB each); the smallest bomb
        // decoded would take 1 GiB.
        const long allowedGrowthKiB = 6 * 1024 + 8 * static_cast<long>(fs::file_size(hostile(file)) / 1024);
        // Each file is tried both as a local file and over HTTP.
        for (const std::string& url : {"file://" + hostile(file).string(), server.url(std::string("/") + file)}) {
            SCOPED_TRACE(url);
            auto view = viewWithImage();
            // The peak is reset just before each load, so each measurement covers one load only.
            const long before = resetPeakKiB();
            loader.setImage(view, url);
            settle();
            EXPECT_EQ(view->image(), nullptr);
            EXPECT_LT(status("VmHWM") - before, allowedGrowthKiB);
        }
    }
    // The same server and files load a valid image.
    auto view = ui::ImageView::make();
    // A valid 64-pixel-wide file loads through the same path, so the empty results above come from
    // the files' contents and not from the setup.
    loader.setImage(view, "file://" + hostile("valid_rgba.png").string());
    settle();
    EXPECT_EQ(widthOf(view), 64);
}

TEST_F(ImageLoaderTest, SpecialFilesAreRefusedAtOnceAndTheLoaderEndsAtOnce)
{
    const fs::path dir = fs::temp_directory_path() / ("velmora-imageloader-" + std::to_string(::getpid()) + "-special");
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo.png";
    // A FIFO with no writer would block a reader that opens it. /dev/zero never ends, and the
    // directory is not a file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The loader is local so that its destruction can be timed at the end.
    auto local = std::make_unique<ImageLoader>();
    const long threadsBefore = threadsNamed("image-");
    std::vector<std::shared_ptr<ui::ImageView>> views;
    // 50 rounds of 3 paths each give 150 requests.
    for (int i = 0; i < 50; ++i)
        for (const std::string& path : {fifo.string(), std::string("/dev/zero"), dir.string()}) {
            views.push_back(viewWithImage());
            local->setImage(views.back(), "file://" + path);
        }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return local->pendingRequests() == 0; }, waitSeconds));
    RunLoop::main().drain();
    for (const auto& view : views)
        EXPECT_EQ(view->image(), nullptr);
    // 150 requests, a pool's worth of threads.
    EXPECT_LE(threadsNamed("image-") - threadsBefore, static_cast<long>(ImageLoader::decodeWorkers));

    // Destroys the loader on another thread, so a hang shows up as a timeout and does not block
    // the test.
    auto ended = std::async(std::launch::async, [&local] { local.reset(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    fs::remove_all(dir);
}

TEST_F(ImageLoaderTest, ManyRequestsShareOneTransferThreadAndThePool)
{
    const long threadsBefore = threadsNamed("image-");
    std::vector<std::shared_ptr<ui::ImageView>> views;
    // Stalled servers hold a transfer each, not a thread, and the others pass them.
    for (int i = 0; i < 4; ++i) {
        views.push_back(ui::ImageView::make());
        loader.setImage(views.back(), server.url("/slow.png"));
    }
    // All four slow transfers are held by the server before the 40 fast requests start.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.stalling() == 4; }, waitSeconds));
    for (int i = 0; i < 40; ++i) {
        views.push_back(ui::ImageView::make());
        // Odd indices load the file (width 2) and even indices load from the server (width 3).
        loader.setImage(views.back(), i % 2 ? fileURL() : server.url("/three.png"));
    }
    // Only the four stalled requests are left pending, so the fast ones passed them.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return loader.pendingRequests() == 4; }, waitSeconds));
    RunLoop::main().drain();
    EXPECT_EQ(threadsNamed("image-transfer") , 1);
    // No more new threads than the decode pool plus the one transfer thread, even with 44
    // requests.
    EXPECT_LE(threadsNamed("image-") - threadsBefore, static_cast<long>(ImageLoader::decodeWorkers) + 1);
    for (std::size_t i = 4; i < views.size(); ++i)
        EXPECT_EQ(widthOf(views[i]), i % 2 ? 2 : 3) << i;
    for (int i = 0; i < 4; ++i)
        loader.setImage(views[i], std::nullopt);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.hungUp() == 4; }, waitSeconds));
}

TEST_F(ImageLoaderTest, AStalledServerDelaysOnlyItsOwnImages)
{
    // Every path of this server sends half an image and then nothing.
    LoopbackServer stalled({}, LoopbackServer::Response{200, pngBytes(5), {}, true});
    std::vector<std::shared_ptr<ui::ImageView>> views;
    for (int i = 0; i < 100; ++i) {
        views.push_back(ui::ImageView::make());
        loader.setImage(views.back(), stalled.url("/" + std::to_string(i) + ".png"));
    }
    // The per-host limit on connections: the other 100 - perServer requests wait without
    // connecting.
    const int perServer = static_cast<int>(imageloader::TransferThread::maxConnectionsPerHost);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return stalled.stalling() == perServer; }, waitSeconds));

    // Well inside the low-speed timeout (20 s), the earliest a stalled transfer could give up
    // its place: the image must not wait for one.
    constexpr double onTimeSeconds = 10.0;
    const auto healthy = ui::ImageView::make();
    loader.setImage(healthy, server.url("/three.png"));
    // The healthy server's image arrives while every connection to the stalled host is still held.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return widthOf(healthy) == 3; }, onTimeSeconds));
    // None of the waiting requests connected in the meantime.
    EXPECT_EQ(stalled.requests(), perServer);

    views.clear(); // their transfers are given up, running and waiting alike
    settle();
    // Freeing the views gave up the waiting requests as well, since none of them ever connected.
    EXPECT_EQ(stalled.requests(), perServer);
}

TEST_F(ImageLoaderTest, ARequestCancelledBeforeItsDecodeIsNeverDecoded)
{
    // Both decode workers busy with the largest image allowed, then one more request, cancelled.
    const std::string large = "file://" + hostile("limit4096.png").string();
    auto busy1 = ui::ImageView::make();
    auto busy2 = ui::ImageView::make();
    loader.setImage(busy1, large);
    loader.setImage(busy2, large);
    auto view = ui::ImageView::make();
    loader.setImage(view, fileURL());
    // Cancelled while both workers are still decoding the large image.
    loader.setImage(view, std::nullopt);
    settle();
    EXPECT_EQ(widthOf(busy1), 4096);
    EXPECT_EQ(widthOf(busy2), 4096);
    EXPECT_EQ(view->image(), nullptr);
    // Only the two large images were decoded; the cancelled request never reached a decoder.
    EXPECT_EQ(loader.decodesStarted(), 2u);
}

TEST_F(ImageLoaderTest, URLsWithANulAreRefused)
{
    // The NUL byte appears raw, percent-encoded, and at the end of an HTTP URL.
    const std::string urls[] = {
        fileURL() + std::string("\0junk", 5),
        fileURL() + "%00junk",
        server.url("/three.png") + std::string("\0", 1),
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto view = viewWithImage();
        loader.setImage(view, url);
        // Refused at once: no request is ever pending.
        EXPECT_EQ(loader.pendingRequests(), 0u);
        settle();
        EXPECT_EQ(view->image(), nullptr);
    }
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(ImageLoaderTest, ChunkedBodiesStopAtTheCap)
{
    // A valid PNG padded with zero bytes to maxBytes + 1, one byte past the cap.
    std::string tooLong = pngBytes(7);
    tooLong.resize(ImageLoader::maxBytes + 1, '\0');
    server.add("/chunked.png", {200, pngBytes(7), {}, false, true});
    server.add("/too-long.png", {200, std::move(tooLong), {}, false, true});
    auto fits = ui::ImageView::make();
    auto over = viewWithImage();
    loader.setImage(fits, server.url("/chunked.png"));
    loader.setImage(over, server.url("/too-long.png"));
    settle();
    // The chunked body under the cap decodes normally to width 7.
    EXPECT_EQ(widthOf(fits), 7);
    EXPECT_EQ(over->image(), nullptr);
}

TEST_F(ImageLoaderTest, AGivenUpSlowLookupHoldsUpNeitherOtherImagesNorTheLoadersEnd)
{
    testresolver::SlowLookups lookups;
    // Same port as the working server, so only the name lookup differs.
    const std::string slowURL = "http://slow.test:" + std::to_string(server.port()) + "/three.png";
    auto local = std::make_unique<ImageLoader>();
    auto slow = ui::ImageView::make();
    local->setImage(slow, slowURL);
    ASSERT_TRUE(lookups.waitUntilBlocked(1));
    // Cancelled while the lookup is still blocked.
    local->setImage(slow, std::nullopt);

    auto healthy = ui::ImageView::make();
    local->setImage(healthy, server.url("/three.png"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return widthOf(healthy) == 3; }, waitSeconds));
    // The healthy image loaded while the first lookup was still blocked.
    EXPECT_EQ(lookups.blocked(), 1);

    local->setImage(slow, slowURL);
    ASSERT_TRUE(lookups.waitUntilBlocked(2));
    // The loader's destruction returns while two lookups are still blocked; the count shows
    // neither of them has ended.
    local.reset();
    EXPECT_EQ(lookups.blocked(), 2);
}
