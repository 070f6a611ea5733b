/*
 * Exercises the Xvfb test fixture end to end: starting a virtual X server, pointing DISPLAY at it,
 * grabbing its pixels, writing them as PNG, running an optional xcompmgr compositor, stopping both
 * processes and skipping when the programs are absent. Tests open their own Xlib connection
 * through DISPLAY and map override-redirect windows of known colours, then compare grabbed pixels
 * with the expected fill. Process checks read /proc, so these tests assume Linux. The death test
 * has a forked child report its server and compositor pids through a per-test file, and the parent
 * checks that both processes end.
 */
#include "Support/Xvfb.h"
#include "Support/XvfbSkip.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using xvfbtest::Grab;
using xvfbtest::Rgb;
using xvfbtest::Xvfb;

constexpr double kLimit = 20; // seconds for anything to show on the screen

// Shorthand for the fixture's skip macro; it is placed right after constructing a server.
#define SKIP_WITHOUT(server) XVFB_SKIP_UNLESS_AVAILABLE(server)

// Polls done every 20 ms until it returns true or the deadline passes; with the default 20 seconds
// the deadline is 20000 ms ahead.
bool waitFor(const std::function<bool()>& done, double seconds = kLimit)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Alive and not a zombie waiting for a parent that does not reap.
bool running(pid_t pid)
{
    // Signal 0 only probes; a nonzero result means the pid is gone or cannot be signalled.
    if (::kill(pid, 0) != 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state letter follows ") " after the command name, and rfind is used because the name
    // itself may contain ')'. If the stat line is missing or too short, the process counts as
    // running.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// The pid and test name keep concurrent runs and different tests from sharing a file.
std::string perTestPath(const char* suffix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return "/tmp/xvfbtest-" + std::to_string(::getpid()) + "-" + info->name() + suffix;
}

// A plain window of one colour through a connection of the test's own; waits until mapped.
class PlainWindow {
public:
    // With depth 32, a missing 32-bit TrueColor visual makes the constructor return early, so
    // m_window stays 0 and mapped() reports false.
    PlainWindow(Display* d, int x, int y, int w, int h, unsigned long pixel, int depth = 0) : m_display(d)
    {
        const Window root = DefaultRootWindow(d);
        XSetWindowAttributes attrs{};
        attrs.background_pixel = pixel;
        attrs.border_pixel = 0;
        // Override-redirect keeps any window manager from intercepting the map or moving the
        // window.
        attrs.override_redirect = True;
        attrs.event_mask = StructureNotifyMask;
        // A window whose visual differs from its parent's needs an explicit border pixel and
        // colormap, or Xlib reports BadMatch.
        unsigned long mask = CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask;
        Visual* visual = CopyFromParent;
        if (depth == 32) { // an ARGB window: its own visual and colormap
            XVisualInfo info{};
            if (!XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info))
                return;
            visual = info.visual;
            m_colormap = XCreateColormap(d, root, visual, AllocNone);
            attrs.colormap = m_colormap;
            mask |= CWColormap;
        }
        m_window = XCreateWindow(d, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                 depth ? depth : CopyFromParent, InputOutput, visual, mask, &attrs);
        XMapRaised(d, m_window);
        XFlush(d);
        // The event mask asked for StructureNotify, so MapNotify arrives here;
        // XCheckTypedWindowEvent does not block, which lets waitFor keep polling.
        m_mapped = waitFor([&] {
            XEvent event;
            while (XCheckTypedWindowEvent(d, m_window, MapNotify, &event))
                return true;
            return false;
        });
        // Ensures the server has handled every request before the test grabs pixels.
        XSync(d, False);
    }
    ~PlainWindow()
    {
        if (m_window)
            XDestroyWindow(m_display, m_window);
        if (m_colormap)
            XFreeColormap(m_display, m_colormap);
        XSync(m_display, False);
    }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    bool mapped() const { return m_window && m_mapped; }

private:
    Display* m_display;
    Window m_window{0};
    Colormap m_colormap{0};
    bool m_mapped{false};
};

struct Connection {
    // Opened when the object is built, so it must come after the Xvfb has set DISPLAY.
    Display* display{XOpenDisplay(nullptr)}; // through DISPLAY, as code under test connects
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

TEST(Xvfb, PointsDisplayAtItsServerAndGrabsAMappedWindowsFill)
{
    Xvfb server({.width = 320, .height = 240});
    SKIP_WITHOUT(server);
    ASSERT_STREQ(std::getenv("DISPLAY"), server.display().c_str());
    Connection c;
    ASSERT_NE(c.display, nullptr);
    EXPECT_EQ(DisplayWidth(c.display, 0), 320);
    EXPECT_EQ(DisplayHeight(c.display, 0), 240);
    EXPECT_EQ(DefaultDepth(c.display, 0), 24);

    const Rgb fill{0x33, 0x66, 0xcc};
    PlainWindow window(c.display, 40, 30, 100, 80, 0x3366cc);
    ASSERT_TRUE(window.mapped());

    const Grab screen = server.grabScreen();
    ASSERT_EQ(screen.width(), 320);
    ASSERT_EQ(screen.height(), 240);
    struct Case {
        int x, y;
        Rgb expected;
    };
    // The window covers x 40..139 and y 30..109, so 139,109 is its last pixel, while 39,30,
    // 140,109 and 40,110 lie just outside it.
    for (const Case& k : {Case{40, 30, fill}, Case{139, 109, fill}, Case{90, 70, fill}, Case{39, 30, {}},
                          Case{140, 109, {}}, Case{40, 110, {}}, Case{0, 0, {}}, Case{319, 239, {}}})
        EXPECT_EQ(screen.at(k.x, k.y), k.expected) << "at " << k.x << "," << k.y << ": " << xvfbtest::describe(screen.at(k.x, k.y));

    // A rectangle's own origin is its top-left pixel.
    const Grab part = server.grab(38, 28, 4, 4);
    // The grab starts at 38,28, so part(2,2) is screen(40,30), the window's corner, and part(1,1)
    // is screen(39,29), outside it.
    ASSERT_EQ(part.width(), 4);
    EXPECT_EQ(part.at(1, 1), Rgb{});
    EXPECT_EQ(part.at(2, 2), fill);
    EXPECT_EQ(part.at(3, 3), fill);
    EXPECT_EQ(part.at(4, 4), Rgb{}) << "outside the grab";

    // Each request is rejected: a negative x, 300+21 running past the width of 320, and a zero
    // width.
    for (const auto& [x, y, w, h] : {std::array{-1, 0, 10, 10}, std::array{300, 0, 21, 10}, std::array{0, 0, 0, 5}})
        EXPECT_TRUE(server.grab(x, y, w, h).empty()) << x << "," << y << " " << w << "x" << h;

    // The PNG holds the same pixels.
    const std::string png = perTestPath(".png");
    ASSERT_TRUE(screen.writePng(png));
    cairo_surface_t* read = cairo_image_surface_create_from_png(png.c_str());
    ::unlink(png.c_str());
    ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read), 320);
    const auto* data = cairo_image_surface_get_data(read);
    const int stride = cairo_image_surface_get_stride(read);
    // Cairo stores ARGB32 as native 32-bit words with alpha in the top byte; masking keeps only
    // the RGB part.
    const auto pixel = [&](int x, int y) { return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xffffff; };
    EXPECT_EQ(pixel(90, 70), 0x3366ccu);
    EXPECT_EQ(pixel(10, 10), 0u);
    cairo_surface_destroy(read);
}

TEST(Xvfb, StopEndsServerAndCompositorAndRestoresDisplay)
{
    ::setenv("DISPLAY", ":before", 1);
    Xvfb server({.width = 64, .height = 64, .compositor = true});
    // Clearing DISPLAY before a skip keeps the fake value from leaking into later tests.
    if (!server.available())
        ::unsetenv("DISPLAY");
    SKIP_WITHOUT(server);
    const pid_t serverPid = server.serverPid();
    const pid_t compositorPid = server.compositorPid();
    EXPECT_TRUE(running(serverPid));
    EXPECT_TRUE(running(compositorPid));

    server.stop();
    // Both reaped by the fixture: not even a zombie is left.
    EXPECT_NE(::kill(serverPid, 0), 0);
    EXPECT_NE(::kill(compositorPid, 0), 0);
    EXPECT_STREQ(std::getenv("DISPLAY"), ":before");
    EXPECT_TRUE(server.grab(0, 0, 8, 8).empty());
    server.stop(); // a second stop does nothing
    ::unsetenv("DISPLAY");
}

TEST(Xvfb, TwoAtOnceGetDisplaysOfTheirOwn)
{
    Xvfb first({.width = 32, .height = 32});
    Xvfb second({.width = 48, .height = 40});
    SKIP_WITHOUT(first);
    SKIP_WITHOUT(second);
    EXPECT_NE(first.number(), second.number());
    EXPECT_EQ(first.grabScreen().width(), 32);
    EXPECT_EQ(second.grabScreen().width(), 48);
    first.stop();
    EXPECT_EQ(second.grab(0, 0, 48, 40).height(), 40) << "the second lives on";
}

// Half-transparent red (premultiplied 0x80800000) over yellow: blended only by the compositor;
// without one the window shows its colour channels as they are.
TEST(Xvfb, CompositorBlendsAnArgbWindowOverTheOneBelow)
{
    struct Case {
        bool compositor;
        Rgb expected;
    };
    // Premultiplied over: 128 + 255×127/255 = 255 red, 255×127/255 = 127 green, giving 255,127,0;
    // with no blending only the red byte 0x80 = 128 shows.
    for (const Case& k : {Case{true, {255, 127, 0}}, Case{false, {128, 0, 0}}}) {
        SCOPED_TRACE(k.compositor ? "with xcompmgr" : "without a compositor");
        Xvfb server({.width = 200, .height = 150, .compositor = k.compositor});
        SKIP_WITHOUT(server);
        Connection c;
        ASSERT_NE(c.display, nullptr);
        PlainWindow yellow(c.display, 20, 20, 120, 90, 0xffff00);
        PlainWindow red(c.display, 60, 50, 100, 80, 0x80800000, 32);
        ASSERT_TRUE(yellow.mapped());
        ASSERT_TRUE(red.mapped());
        Rgb seen;
        // The compositor repaints asynchronously, so the pixel is polled, and seen keeps the last
        // value for the message.
        EXPECT_TRUE(waitFor([&] { return xvfbtest::near(seen = server.grabScreen().at(80, 70), k.expected, 2); }))
            << "over the yellow: " << xvfbtest::describe(seen);
        if (k.compositor) { // xcompmgr paints the bare root grey
            // At 150,120 the red window lies over bare root grey 128: 128 + 128×127/255 ≈ 192 red,
            // 64 green and blue.
            EXPECT_TRUE(xvfbtest::near(server.grabScreen().at(150, 120), {192, 64, 64}, 2))
                << xvfbtest::describe(server.grabScreen().at(150, 120));
            EXPECT_TRUE(xvfbtest::near(server.grabScreen().at(5, 5), {128, 128, 128}, 2));
        }
    }
}

TEST(Xvfb, MissingProgramsAreAReasonToSkip)
{
    ::unsetenv("DISPLAY");
    struct Case {
        Xvfb::Options options;
        const char* named;
    };
    // An absolute path, a name looked up on PATH, and a missing compositor with a present server
    // each must name the program in the reason.
    for (const Case& k : {Case{{.server = "/nonexistent/Xvfb"}, "/nonexistent/Xvfb"},
                          Case{{.server = "no-such-xvfb-program"}, "no-such-xvfb-program"},
                          Case{{.compositor = true, .compositorProgram = "/nonexistent/xcompmgr"}, "/nonexistent/xcompmgr"}}) {
        Xvfb server(k.options);
        EXPECT_FALSE(server.available());
        EXPECT_NE(server.reason().find(k.named), std::string::npos) << server.reason();
        EXPECT_NE(server.reason().find("not installed"), std::string::npos) << server.reason();
        EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
        EXPECT_TRUE(server.grabScreen().empty());
    }
}

// A test process that dies without running destructors leaves no server: the watchdog ends it.
TEST(XvfbDeathTest, CrashedTestLeavesNoServer)
{
    // Fast style forks without re-executing, so the child runs the block directly and writes the
    // report at the same path.
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares this path
    const std::string report = perTestPath(".pids");
    ::unlink(report.c_str());
    // abort skips destructors, so only the fixture's watchdog can end the child's processes.
    EXPECT_DEATH(
        {
            Xvfb server({.width = 32, .height = 32, .compositor = true});
            if (server.available())
                std::ofstream(report) << server.serverPid() << " " << server.compositorPid() << "\n";
            std::abort();
        },
        "");
    std::ifstream in(report);
    pid_t serverPid = -1, compositorPid = -1;
    if (!(in >> serverPid >> compositorPid)) {
        // Fails when the environment demands Xvfb; otherwise an absent server is a skip.
        if (Xvfb::required())
            FAIL() << "the server did not start in the child";
        GTEST_SKIP() << "the server did not start in the child";
    }
    ::unlink(report.c_str());
    // The watchdog may take a moment after the child dies, so each pid is polled up to the limit.
    EXPECT_TRUE(waitFor([&] { return !running(serverPid); })) << "Xvfb " << serverPid << " still runs";
    EXPECT_TRUE(waitFor([&] { return !running(compositorPid); })) << "xcompmgr " << compositorPid << " still runs";
}

} // namespace
