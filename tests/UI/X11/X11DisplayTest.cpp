/*
 * Tests an X11 display backend against an Xvfb server with a compositor. It checks that render
 * layers get child X windows following their views, and that frames draw and compose only after a
 * change. It checks that composed uploads match a full snapshot redraw, with and without MIT-SHM,
 * and that an upload stays pending while another connection holds the server. Player checks cover
 * blending, fullscreen and engine release on close. One server serves the suite, each test opens
 * its own display in SetUp, and most checks call frame() directly and XSync before reading server
 * state.
 */
#include "Platform/UI/X11/X11Display.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Environment.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerContentView.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerRenderView.h"
#include "Player/Views/PlayerView.h"
#include "Support/Xvfb.h"
#include "Support/XvfbSkip.h"

#include <gtest/gtest.h>
// After gtest, whose templates would meet Xlib's macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#undef None


#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using ui::X11Display;
using xvfbtest::Rgb;

namespace {

constexpr double kScreenWidth = 320; // the pattern clip's size, so the video fills the view
constexpr double kScreenHeight = 240;
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
// Passed to xvfbtest::near as the per-channel closeness allowed when a grabbed pixel is compared
// with kYellow or kBlue.
constexpr int kTolerance = 40;
constexpr double kLimit = 60; // seconds, for waits on the engine and the screen
// Per channel: a view's kept drawing blended in one step where a full redraw blends its
// background and content one after the other rounds differently by this much at most.
constexpr int kComposeTolerance = 1;

// Uses VELMORA_FIXTURES when set, otherwise the fixtures folder under the build directory; with
// the variable unset, "pattern.mkv" becomes VELMORA_BINARY_DIR "/fixtures/pattern.mkv".
std::string fixture(const std::string& name)
{
    const char* folder = std::getenv("VELMORA_FIXTURES");
    return std::string(folder ? folder : VELMORA_BINARY_DIR "/fixtures") + "/" + name;
}

// Runs the main run loop until done returns true or the seconds pass, returning runUntil's answer,
// so work queued for the main thread keeps running while a test waits.
bool waitFor(const std::function<bool()>& done, double seconds = kLimit)
{
    return dispatch::RunLoop::main().runUntil(done, seconds);
}

// Draws a rounded rectangle in `ink` and a white square; counts its drawRect calls.
class CountingView : public ui::View {
protected:
    explicit CountingView(ui::Rect frame) : View(frame) {}

public:
    static std::shared_ptr<CountingView> make(ui::Rect frame) { return View::create<CountingView>(frame); }
    void drawRect(const ui::Rect&) override
    {
        ++draws;
        auto* g = ui::GraphicsContext::current();
        g->setFillColor(ink);
        // The rounded rectangle is inset one point with corner radius 3, and the white 3x3 square
        // sits two points in from the origin, so the drawing has curved and straight edges inside
        // the bounds.
        g->fillPath(ui::BezierPath::roundedRect(bounds().insetBy(1, 1), 3));
        g->setFillColor(ui::Color::white());
        g->fillRect({bounds().origin.x + 2, bounds().origin.y + 2, 3, 3});
    }
    // Counted on each drawRect, so a test can tell a kept drawing being composed again from
    // drawRect running again.
    int draws{0};
    // Public and translucent (alpha 0.8): a case may change it and then call setNeedsDisplay to
    // get a visibly different drawing.
    ui::Color ink{0, 0.6, 0, 0.8};
};

// One Xvfb with xcompmgr for the whole suite; each test opens and closes its own display.
class X11DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xvfbtest::Xvfb::Options options;
        options.compositor = true;
        // Made on the heap once and deleted in TearDownTestSuite, so one server outlives every
        // test of the suite.
        s_server = new xvfbtest::Xvfb(options);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        // Skips the test when the server is not available. The main screen is then set to 320x240
        // at scale 1 before the display is opened.
        XVFB_SKIP_UNLESS_AVAILABLE(*s_server);
        ui::Screen::main().setBounds({0, 0, kScreenWidth, kScreenHeight});
        ui::Screen::main().setScale(1);
        // Each test gets its own connection, opened on the suite's server display name.
        m_display = X11Display::open(s_server->display());
        ASSERT_NE(m_display, nullptr);
    }

    void TearDown() override
    {
        // The window and player are dropped first so their engines can end while the display is
        // still open.
        m_window.reset();
        m_player.reset();
        // The wait runs only when a display was opened, and fails after kLimit seconds when a
        // PlayerViewModel handle is still live.
        if (m_display) {
            EXPECT_TRUE(waitFor([] { return PlayerViewModel::liveHandles() == 0; })) << "an engine outlived its test";
        }
        m_display.reset();
        // The shared application and the main screen are reset, so the next test starts from their
        // defaults.
        ui::Application::shared().reset();
        ui::Screen::main().reset();
    }

    // A shown window whose root controller's view holds a PlayerView playing the pattern clip.
    void showPlayer()
    {
        m_window = ui::Window::make(ui::Screen::main().bounds());
        auto root = ui::ViewController::make();
        m_window->setRootViewController(root);
        m_player = PlayerView::make();
        m_player->setFrame(root->view()->bounds());
        root->view()->addSubview(m_player);
        // Only payloads of type 0 that carry a position update m_position; other play-state
        // payloads are ignored.
        m_player->setOnPlayStateChange([this](const foundation::Dictionary& payload) {
            if (payload.value("type", -1) == 0 && payload.contains("position"))
                m_position = payload["position"].get<double>();
        });
        // Asks the engine for x11 video output and null audio output before the clip is loaded and
        // played.
        m_player->setOption(foundation::Dictionary{{"vo", "x11"}, {"ao", "null"}});
        m_player->player()->loadVideo(fixture("pattern.mkv"));
        m_player->player()->play();
        m_window->makeKeyAndVisible();
        // The clip counts as playing once a progress payload reports a position past 0.3 seconds,
        // within kLimit.
        ASSERT_TRUE(waitFor([&] { return m_position > 0.3; })) << "the clip does not play";
    }

    std::shared_ptr<PlayerRenderView> renderView() { return m_player->contentView()->renderView(); }

    // Waits for a pixel of `view` (at fractions of its width and height) to come near `colour`;
    // the last one read is in `seen`.
    bool pixelBecomes(ui::View& view, double fx, double fy, Rgb colour, Rgb& seen)
    {
        // The view's bounds are converted into window coordinates and read as server pixels, as at
        // the scale 1 that SetUp sets. For a 320x240 view at the origin, fx 0.25 and fy 0.5 give
        // pixel (80, 120).
        const ui::Rect r = view.convertRect(view.bounds(), nullptr);
        const int x = static_cast<int>(r.minX() + r.width() * fx);
        const int y = static_cast<int>(r.minY() + r.height() * fy);
        return waitFor([&] {
            const auto grab = s_server->grab(x, y, 1, 1);
            // An empty grab reads as Rgb{}, so seen always holds something for the failure
            // message; the grab repeats for up to 20 seconds.
            seen = grab.empty() ? Rgb{} : grab.at(0, 0);
            return xvfbtest::near(seen, colour, kTolerance);
        }, 20);
    }

    void expectClipIn(ui::View& view, const char* where)
    {
        Rgb seen;
        // Expects yellow a quarter of the way across and blue three quarters across, both at
        // mid-height.
        EXPECT_TRUE(pixelBecomes(view, 0.25, 0.5, kYellow, seen)) << where << ": left half " << xvfbtest::describe(seen);
        EXPECT_TRUE(pixelBecomes(view, 0.75, 0.5, kBlue, seen)) << where << ": right half " << xvfbtest::describe(seen);
    }

    // A pointer click as the X server reports it to the overlay, in window points.
    void click(ui::Point at)
    {
        ::Display* d = m_display->native();
        // Sends a press and then a release with Button1 straight to the overlay window, at the
        // point truncated to whole pixels. With an empty event mask, X delivers a sent event to
        // the client that created the destination window.
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.window = m_display->overlayOf(*m_window);
            event.xbutton.x = static_cast<int>(at.x);
            event.xbutton.y = static_cast<int>(at.y);
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            XSendEvent(d, event.xbutton.window, False, 0, &event);
        }
        // Pushes both events to the server without waiting for a reply.
        XFlush(d);
    }

    // Shared by every test of the suite; null before SetUpTestSuite and after TearDownTestSuite.
    static xvfbtest::Xvfb* s_server;
    std::unique_ptr<X11Display> m_display;
    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<PlayerView> m_player;
    double m_position{0}; // the last progress payload's
};

// The static's definition; SetUpTestSuite replaces the null.
xvfbtest::Xvfb* X11DisplayTest::s_server = nullptr;

TEST_F(X11DisplayTest, LayersGetChildWindowsThatFollowTheirViews)
{
    auto window = ui::Window::make(ui::Screen::main().bounds());
    auto render = PlayerRenderView::make();
    render->setFrame({10, 20, 100, 50});
    window->addSubview(render);
    const auto layer = render->metalLayer();
    ASSERT_NE(layer->surface(), nullptr);
    // The handle must not be the layer's own address cast to an integer; the rest of the test uses
    // it as an X window id.
    EXPECT_NE(layer->surfaceHandle(), static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(layer.get())));

    ::Display* d = m_display->native();
    const auto id = static_cast<::Window>(layer->surfaceHandle());
    // XSync first, so every request the display has sent is handled before the attributes are
    // read. A zero status from XGetWindowAttributes fails the test.
    auto attributes = [&] {
        XWindowAttributes a{};
        XSync(d, False);
        EXPECT_NE(XGetWindowAttributes(d, id, &a), 0);
        return a;
    };
    // Whether `ancestor` holds the surface, however deep.
    auto inside = [&](::Window ancestor) {
        // Climbs from the surface through its parents with XQueryTree until one is ancestor. It
        // stops at the root, where the parent equals the root window, or when a query fails. Each
        // step frees the child list that XQueryTree returns.
        for (::Window w = id; w != 0;) {
            ::Window rootWindow = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(d, w, &rootWindow, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            if (parent == ancestor)
                return true;
            w = parent == rootWindow ? 0 : parent;
        }
        return false;
    };
    // A frame before makeKeyAndVisible gives the window no top level and leaves the surface
    // unviewable.
    m_display->frame();
    EXPECT_EQ(m_display->topLevelOf(*window), 0u) << "not shown before makeKeyAndVisible";
    EXPECT_NE(attributes().map_state, IsViewable);

    window->makeKeyAndVisible();
    // Scale 2 is set after the window is shown and before the frame. The frame {10, 20, 100, 50}
    // in points is therefore expected as x 20, y 40, 200x100 pixels inside the top level.
    ui::Screen::main().setScale(2);
    m_display->frame();
    const ::Window topLevel = m_display->topLevelOf(*window);
    ASSERT_NE(topLevel, 0u);
    XWindowAttributes a = attributes();
    EXPECT_EQ(a.map_state, IsViewable);
    int x = 0;
    int y = 0;
    ::Window child = 0;
    // Gives the surface's origin in the top level's coordinates, through any windows that lie
    // between them.
    XTranslateCoordinates(d, id, topLevel, 0, 0, &x, &y, &child);
    EXPECT_EQ((std::vector<int>{x, y, a.width, a.height}), (std::vector<int>{20, 40, 200, 100})) << "window pixels";
    EXPECT_TRUE(inside(topLevel));

    render->setHidden(true);
    m_display->frame();
    // Hiding the view unmaps its surface, and so does taking the view out of every window.
    EXPECT_NE(attributes().map_state, IsViewable) << "hidden view";
    render->setHidden(false);
    render->removeFromSuperview();
    m_display->frame();
    EXPECT_NE(attributes().map_state, IsViewable) << "view in no window";

    // The id stays valid to read after the display has gone; layers made then have none.
    m_display.reset();
    // With the display gone, no surface factory is registered, so a new layer gets no surface. The
    // old layer still reports the id it was given.
    EXPECT_FALSE(ui::MetalLayer::hasSurfaceFactory());
    EXPECT_EQ(ui::MetalLayer::make()->surface(), nullptr);
    EXPECT_EQ(layer->surfaceHandle(), static_cast<std::int64_t>(id));
}

// mpv's x11 output selects the structure events of the window it is given and takes a map of
// it for the map of its own child window, which it then never maps: whatever the view does,
// the surface reports no map, unmap or reparent to whoever holds its id, and its new sizes
// still reach it.
TEST_F(X11DisplayTest, TheSurfaceReportsNoMapToWhoeverHoldsItsIdButFollowsTheViewsSize)
{
    ui::Screen::main().setScale(2);
    auto window = ui::Window::make(ui::Screen::main().bounds());
    auto other = ui::Window::make({0, 0, 100, 100});
    auto render = PlayerRenderView::make();
    render->setFrame({10, 20, 100, 50});
    window->addSubview(render);
    const auto id = static_cast<::Window>(render->metalLayer()->surfaceHandle());

    ::Display* watcher = XOpenDisplay(s_server->display().c_str());
    // The watcher is a second connection of its own. It selects StructureNotify on the surface, so
    // it sees the events that any client holding the id would see.
    ASSERT_NE(watcher, nullptr);
    XSync(m_display->native(), False); // the surface is made
    XSelectInput(watcher, id, StructureNotifyMask);
    XSync(watcher, False);

    struct Step {
        const char* name;
        std::function<void()> change;
        int width{0}; // the size it reports, in pixels; 0: none expected
        int height{0};
    };
    // The expected sizes are points times scale 2: 100x50 gives 200x100, 120x60 gives 240x120, and
    // 50x40 gives 100x80. Steps without a size only check that no map, unmap or reparent arrives.
    const Step steps[] = {
        {"shown", [&] { window->makeKeyAndVisible(); }, 200, 100},
        {"hidden", [&] { render->setHidden(true); }},
        {"shown again", [&] { render->setHidden(false); }},
        {"resized", [&] { render->setFrame({10, 20, 120, 60}); }, 240, 120},
        {"moved", [&] { render->setFrame({30, 40, 120, 60}); }},
        {"in another window", [&] { other->addSubview(render); other->makeKeyAndVisible(); }},
        {"in no window", [&] { render->removeFromSuperview(); }},
        {"back", [&] { window->addSubview(render); render->setFrame({0, 0, 50, 40}); }, 100, 80},
    };
    for (const Step& step : steps) {
        // Each step changes the views, takes a frame and syncs both connections before the
        // watcher's queue is read.
        step.change();
        m_display->frame();
        XSync(m_display->native(), False);
        XSync(watcher, False); // the events of the display's requests come before its reply
        std::vector<int> types;
        int width = 0;
        int height = 0;
        // Drains the whole queue: the last ConfigureNotify sets the size seen, and any other event
        // type is collected as a failure.
        while (XPending(watcher) > 0) {
            XEvent event;
            XNextEvent(watcher, &event);
            if (event.type == ConfigureNotify) {
                width = event.xconfigure.width;
                height = event.xconfigure.height;
            } else {
                types.push_back(event.type);
            }
        }
        EXPECT_EQ(types, std::vector<int>{}) << step.name << ": events other than ConfigureNotify (MapNotify is "
                                              << MapNotify << ", UnmapNotify " << UnmapNotify << ")";
        if (step.width != 0) {
            EXPECT_EQ((std::vector<int>{width, height}), (std::vector<int>{step.width, step.height})) << step.name;
        }
    }
    XCloseDisplay(watcher);
}

TEST_F(X11DisplayTest, ViewsAreDrawnOnlyWhenSomethingDrawnChanged)
{
    auto window = ui::Window::make(ui::Screen::main().bounds());
    auto box = ui::View::make({0, 0, 50, 50});
    box->setBackgroundColor(ui::Color::fromRGB(1, 0, 0, 0.5));
    window->addSubview(box);
    window->makeKeyAndVisible();
    // The first frames: the drawing and the redrawing after the overlay's first exposure.
    m_display->frame();
    // The sync lets the overlay's first exposure arrive, and the second frame handles it.
    XSync(m_display->native(), False);
    m_display->frame();
    const auto drawn = m_display->framesDrawn();
    // At least one draw comes from the first frames, and three more frames with nothing changed
    // add none.
    EXPECT_GE(drawn, 1u);
    for (int i = 0; i < 3; ++i)
        m_display->frame();
    EXPECT_EQ(m_display->framesDrawn(), drawn) << "nothing changed";

    box->setBackgroundColor(ui::Color::fromRGB(0, 1, 0, 0.5));
    m_display->frame();
    EXPECT_EQ(m_display->framesDrawn(), drawn + 1) << "a colour changed";
    box->setNeedsDisplay();
    m_display->frame();
    EXPECT_EQ(m_display->framesDrawn(), drawn + 2) << "a view asked to be drawn";
    box->setHidden(true);
    box->setNeedsDisplay(); // a hidden view is not drawn, so its request alone changes nothing
    m_display->frame();
    m_display->frame();
    // Hiding the box draws once; the setNeedsDisplay on the hidden box adds nothing over two
    // frames, so the total is drawn + 3.
    EXPECT_EQ(m_display->framesDrawn(), drawn + 3);

    // A transparent bar whose contents follow the playback draws nothing until it shows.
    auto bar = ui::View::make({0, 60, 100, 20});
    auto label = ui::View::make({0, 0, 10, 10});
    bar->addSubview(label);
    bar->setAlpha(0);
    window->addSubview(bar);
    m_display->frame();
    // Read after the frame that adds the transparent bar, so the loop below is measured from
    // there.
    const auto withBar = m_display->framesDrawn();
    // Each round changes the label's frame and colour and adds a view inside the bar at alpha 0,
    // and no round may draw.
    for (int i = 1; i <= 3; ++i) {
        label->setFrame({0, 0, 10.0 + i, 10});
        label->setBackgroundColor(ui::Color::fromRGB(0, 0, 1, i / 4.0));
        bar->addSubview(ui::View::make({0, 0, 1, 1}));
        m_display->frame();
    }
    EXPECT_EQ(m_display->framesDrawn(), withBar) << "changes inside a transparent view";
    bar->setAlpha(1);
    m_display->frame();
    // Raising the bar's alpha to 1 costs exactly one draw.
    EXPECT_EQ(m_display->framesDrawn(), withBar + 1) << "the bar shown";
}

// Defined after PixelTree; the idle test uses it to end with a pixel comparison.
void expectOverlayIsAFullRedraw(X11Display& display, ui::Window& window, const std::string& name);

// An idle screen lays out and composes nothing; each kind of change, and each frame of an
// animation, composes again.
TEST_F(X11DisplayTest, AnIdleScreenComposesNothingUntilSomethingChanges)
{
    auto window = ui::Window::make(ui::Screen::main().bounds());
    auto box = CountingView::make({10, 10, 50, 50});
    auto child = ui::View::make({5, 5, 10, 10});
    box->addSubview(child);
    window->addSubview(box);
    window->makeKeyAndVisible();
    // First frame, a sync so the overlay's first exposure is queued, then a second frame that
    // handles it.
    m_display->frame();
    XSync(m_display->native(), False);
    m_display->frame();
    // Three frames let follow-up work from a change finish before a count is taken.
    auto settle = [&] {
        for (int i = 0; i < 3; ++i)
            m_display->frame();
    };
    settle();
    auto composed = m_display->framesComposed();
    // Thirty frames with nothing changed must compose nothing.
    for (int i = 0; i < 30; ++i)
        m_display->frame();
    EXPECT_EQ(m_display->framesComposed(), composed) << "idle";

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The cases run in order on the same tree, so each one sees the changes made before it. Each
    // must compose exactly one frame and then go idle again after settle(); "screen scale" comes
    // last and leaves scale 2.
    const Case cases[] = {
        {"alpha", [&] { box->setAlpha(0.5); }},
        {"hidden", [&] { child->setHidden(true); }},
        {"frame", [&] { box->setFrame({12, 10, 50, 50}); }},
        {"bounds", [&] { box->setBounds({2, 0, 50, 50}); }},
        {"centre", [&] { child->setCenter({20, 20}); }},
        {"background", [&] { child->setBackgroundColor(ui::Color::white()); }},
        {"drawn again", [&] { box->setNeedsDisplay(); }},
        {"layout", [&] { box->setNeedsLayout(); }},
        {"corner radius", [&] { box->layer()->setCornerRadius(4); }},
        {"border", [&] { box->layer()->setBorderWidth(2); }},
        {"border colour", [&] { box->layer()->setBorderColor(ui::Color::white()); }},
        {"clipping", [&] { box->setClipsToBounds(true); }},
        {"added", [&] { window->addSubview(ui::View::make({0, 0, 4, 4})); }},
        {"reordered", [&] { window->sendSubviewToBack(box.get()); }},
        {"removed", [&] { child->removeFromSuperview(); }},
        {"screen scale", [&] { ui::Screen::main().setScale(2); }},
    };
    for (const Case& c : cases) {
        composed = m_display->framesComposed();
        c.change();
        m_display->frame();
        EXPECT_EQ(m_display->framesComposed(), composed + 1) << c.name;
        settle();
        composed = m_display->framesComposed();
        m_display->frame();
        EXPECT_EQ(m_display->framesComposed(), composed) << c.name << ": idle again";
    }

    // While this object lives, time moves only by advance(), so each frame sees exactly 1/60
    // second more of the fade.
    dispatch::ScopedManualClock clock;
    ui::View::animate(0.5, [&] { box->setAlpha(1); });
    composed = m_display->framesComposed();
    // Twenty steps of 1/60 second cover two thirds of the half-second fade, and each step must
    // compose once.
    for (int i = 0; i < 20; ++i) {
        clock->advance(1.0 / 60);
        m_display->frame();
    }
    EXPECT_EQ(m_display->framesComposed(), composed + 20) << "every frame of the fade";
    // Jumping past the fade's end and draining the main run loop lets the animation's completion
    // run before the idle check.
    clock->advance(0.5);
    dispatch::RunLoop::main().drain(); // the animation's end
    m_display->frame();
    settle();
    composed = m_display->framesComposed();
    m_display->frame();
    EXPECT_EQ(m_display->framesComposed(), composed) << "idle after the fade";
    expectOverlayIsAFullRedraw(*m_display, *window, "after the fade");
}

// After a view's first frame on screen, a fade, a move and other views' changes compose its
// kept drawing: no drawRect runs, and only what changed is uploaded.
TEST_F(X11DisplayTest, AFadeOrAMoveDrawsNoViewAgain)
{
    // At scale 2 a point is two pixels each way, which makes barPixels below the bar's pixel area.
    ui::Screen::main().setScale(2);
    auto window = ui::Window::make({0, 0, 160, 120});
    window->setBackgroundColor(ui::Color{0.2, 0.2, 0.2, 1});
    auto other = CountingView::make({10, 10, 40, 40});
    auto bar = CountingView::make({10, 60, 140, 40});
    bar->setBackgroundColor(ui::Color{0, 0, 0, 0.5});
    bar->layer()->setCornerRadius(6);
    bar->layer()->setBorderWidth(1);
    bar->setClipsToBounds(true);
    auto label = CountingView::make({8, 8, 60, 20});
    bar->addSubview(label);
    window->addSubview(other);
    window->addSubview(bar);
    bar->setHidden(true); // as the control bar waits
    bar->setAlpha(0);
    window->makeKeyAndVisible();
    m_display->frame();
    XSync(m_display->native(), False);
    m_display->frame();
    EXPECT_EQ(other->draws, 1);
    // The hidden bar and its label are not drawn by the first frames; only other is.
    EXPECT_EQ(bar->draws + label->draws, 0) << "hidden";

    dispatch::ScopedManualClock clock;
    const auto draws = [&] { return other->draws + bar->draws + label->draws; };
    // The bar is 140x40 points, which is 280x80 = 22400 pixels at scale 2, the same as 140 * 40 *
    // 4.
    const std::uint64_t barPixels = 140 * 40 * 4;
    // The 0.5-second fade spans 30 steps of 1/60 second, and the loop takes 32. Step 0 may draw
    // views shown for the first time, so the count is taken after it. Steps 1 to 29 must add one
    // drawn frame each, uploading no more than the bar's area, and no step may run drawRect.
    auto fade = [&](double to, const char* name) {
        ui::View::animate(0.5, [&] { bar->setAlpha(to); });
        int before = 0;
        for (int i = 0; i < 32; ++i) {
            clock->advance(1.0 / 60);
            const auto frames = m_display->framesDrawn();
            m_display->frame();
            if (i == 0) {
                before = draws();
                continue;
            }
            EXPECT_EQ(draws(), before) << name << ", frame " << i;
            if (i < 30) { // the fade still moves
                EXPECT_EQ(m_display->framesDrawn(), frames + 1) << name << ", frame " << i;
                EXPECT_LE(m_display->lastUploadPixels(), barPixels) << name << ": only the bar";
            }
        }
    };
    bar->setHidden(false);
    fade(1, "fade in");
    // The bar and label are drawn once, on the fade-in's first step, and not again.
    EXPECT_EQ(bar->draws, 1) << "drawn on the fade's first frame";
    EXPECT_EQ(label->draws, 1);
    fade(0.3, "fade out");

    bar->setFrame({20, 50, 140, 40});
    const auto frames = m_display->framesDrawn();
    m_display->frame();
    EXPECT_EQ(m_display->framesDrawn(), frames + 1) << "moved";
    // A move uploads at most the old and the new place, twice the bar's area.
    EXPECT_LE(m_display->lastUploadPixels(), 2 * barPixels) << "the old and new place";
    other->setAlpha(0.5);
    m_display->frame();
    // Draws so far: other 1, bar 1 and label 1.
    EXPECT_EQ(draws(), 3) << "a move and an alpha draw nothing";

    label->setNeedsDisplay();
    m_display->frame();
    EXPECT_EQ(label->draws, 2) << "it asked";
    bar->setFrame({20, 50, 140, 45});
    m_display->frame();
    // A size change redraws only the bar, so label 2 plus other 1 still make 3.
    EXPECT_EQ(bar->draws, 2) << "its size changed";
    EXPECT_EQ(label->draws + other->draws, 3);
    ui::Screen::main().setScale(1);
    m_display->frame();
    EXPECT_EQ(draws(), 3 + 3 + 2) << "all again at the new scale"; // 2 and 2 and 1 before, each once more
}

// A tree for the pixel comparisons; a case changes it after its first frame.
struct PixelTree {
    // Each PixelTree makes its own window, 160x120 points.
    std::shared_ptr<ui::Window> window = ui::Window::make({0, 0, 160, 120});
    std::shared_ptr<ui::View> group = ui::View::make({10, 10, 100, 80});
    // Placed at -6,-6 inside group, so it sticks out past group's top-left corner and clipping
    // changes what shows.
    std::shared_ptr<CountingView> pokesOut = CountingView::make({-6, -6, 30, 30});
    std::shared_ptr<ui::View> red = ui::View::make({40, 20, 50, 50});
    std::shared_ptr<CountingView> mark = CountingView::make({70, 70, 60, 30});
    // The render view sits at 120,10 as a 30x40 child of the window, added last and so on top of
    // group and mark.
    std::shared_ptr<PlayerRenderView> video = PlayerRenderView::make();
    std::vector<std::shared_ptr<ui::View>> more; // a case's own views, on top of the others

    PixelTree()
    {
        window->setBackgroundColor(ui::Color{0.2, 0.3, 0.4, 1});
        group->setBackgroundColor(ui::Color{0, 0, 1, 0.5});
        red->setBackgroundColor(ui::Color{1, 0, 0, 1});
        mark->setBackgroundColor(ui::Color{1, 1, 0, 0.7});
        video->setFrame({120, 10, 30, 40});
        group->addSubview(pokesOut);
        group->addSubview(red);
        // Added in the order group, mark, video; a later sibling lies on top of an earlier one.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{group, mark, video})
            window->addSubview(view);
    }

    // Adds an opaque view of `colour` to `parent` (the window when none) and to `more`.
    std::shared_ptr<ui::View> add(ui::Rect frame, ui::Color colour, ui::View* parent = nullptr)
    {
        auto view = ui::View::make(frame);
        view->setBackgroundColor(colour);
        (parent ? parent : window.get())->addSubview(view);
        more.push_back(view);
        return view;
    }
};

// The overlay's pixels, as the X server holds them, against a full redraw of the same tree.
void expectOverlayIsAFullRedraw(X11Display& display, ui::Window& window, const std::string& name)
{
    ::Display* d = display.native();
    // The sync makes every upload the display has sent reach the server before XGetImage reads the
    // overlay.
    XSync(d, False);
    // The snapshot renders the same window at the current scale; its pixel size sets the area read
    // back from the overlay.
    const auto reference = ui::Snapshot::image(window, ui::Screen::main().scale());
    ASSERT_NE(reference, nullptr);
    const int w = reference->pixelWidth();
    const int h = reference->pixelHeight();
    XImage* image = XGetImage(d, display.overlayOf(window), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr) << name;
    int worst = 0;
    int atX = 0, atY = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto shown = static_cast<std::uint32_t>(XGetPixel(image, x, y));
            const std::uint32_t drawn = reference->pixel(x, y);
            // Each of the four bytes of the two 32-bit pixels is compared as a channel. The worst
            // difference and its pixel are kept for the failure message.
            for (int shift = 0; shift < 32; shift += 8) {
                const int difference = std::abs(static_cast<int>((shown >> shift) & 0xff) - static_cast<int>((drawn >> shift) & 0xff));
                if (difference > worst) {
                    worst = difference;
                    atX = x;
                    atY = y;
                }
            }
        }
    XDestroyImage(image);
    EXPECT_LE(worst, kComposeTolerance) << name << ": off by " << worst << " at " << atX << "," << atY;
}

// What a frame uploads after each kind of change equals a full redraw, with shared-memory
// images and with XPutImage.
TEST_F(X11DisplayTest, ComposedFramesUploadTheSamePixelsAsAFullRedraw)
{
    struct Case {
        const char* name;
        std::function<void(PixelTree&)> change;
        // Runs before the first frame; when empty, the case uses the plain tree.
        std::function<void(PixelTree&)> build{}; // before the first frame
    };
    const ui::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, white{1, 1, 1, 1}, black{0, 0, 0, 1};
    const Case cases[] = {
        {"as built", [](PixelTree&) {}},
        {"a translucent group", [](PixelTree& t) { t.group->setAlpha(0.6); }},
        {"a child hidden", [](PixelTree& t) { t.red->setHidden(true); }},
        {"a group hidden", [](PixelTree& t) { t.group->setHidden(true); }},
        {"clipping", [](PixelTree& t) { t.group->setClipsToBounds(true); }},
        {"rounded clipping", [](PixelTree& t) { t.group->layer()->setCornerRadius(12); t.group->setClipsToBounds(true); }},
        {"a rounded border", [](PixelTree& t) { t.mark->layer()->setCornerRadius(8); t.mark->layer()->setBorderWidth(2); }},
        {"a move by whole points", [](PixelTree& t) { t.group->setFrame({17, 4, 100, 80}); }},
        {"a move by a quarter point", [](PixelTree& t) { t.pokesOut->setFrame({-5.75, -6, 30, 30}); }},
        {"drawn again", [](PixelTree& t) { t.mark->ink = ui::Color{1, 0, 1, 1}; t.mark->setNeedsDisplay(); }},
        {"brought to the front", [](PixelTree& t) { t.window->sendSubviewToBack(t.mark.get()); }},
        {"removed", [](PixelTree& t) { t.red->removeFromSuperview(); }},
        {"scrolled", [](PixelTree& t) { t.group->setBounds({8, 4, 100, 80}); }},
        {"video in a translucent clipping parent", [](PixelTree& t) {
             t.video->setFrame({50, 10, 40, 30});
             t.group->addSubview(t.video);
             t.group->setClipsToBounds(true);
             t.group->setAlpha(0.7);
         }},
        // Reordered siblings: where their subtrees overlap the other is on top now.
        {"transparent containers with overlapping children swapped",
         [](PixelTree& t) { t.window->bringSubviewToFront(t.more[0].get()); },
         [&](PixelTree& t) {
             // more becomes back, its red child, front, and its green child. Bringing more[0] to
             // the front then puts back's red over front's green where they overlap.
             auto back = t.add({0, 0, 160, 120}, ui::Color::clear());
             t.add({20, 20, 60, 60}, red, back.get());
             auto front = t.add({0, 0, 160, 120}, ui::Color::clear());
             t.add({50, 40, 60, 60}, green, front.get());
         }},
        {"parents whose children stick out and overlap swapped",
         [](PixelTree& t) { t.window->bringSubviewToFront(t.more[0].get()); },
         [&](PixelTree& t) {
             // more[0] is left with its red child, which covers 30..70 in the window. Bringing
             // left to the front puts red over the green child of right where they overlap.
             auto left = t.add({20, 20, 20, 20}, white);
             t.add({10, 10, 40, 40}, red, left.get()); // 30..70 in the window
             auto right = t.add({60, 20, 20, 20}, black);
             t.add({-25, 15, 40, 40}, green, right.get()); // 35..75
         }},
        {"leaves A B C D reordered to C D A B",
         [](PixelTree& t) {
             // more[0] is A and more[1] is B, so bringing A and then B to the front turns A B C D
             // into C D A B.
             t.window->bringSubviewToFront(t.more[0].get());
             t.window->bringSubviewToFront(t.more[1].get());
         },
         [&](PixelTree& t) {
             t.add({0, 0, 20, 20}, white);    // A
             t.add({40, 40, 40, 40}, red);    // B: over D where they overlap, afterwards
             t.add({140, 0, 20, 20}, black);  // C
             t.add({60, 60, 40, 40}, green);  // D
         }},
    };
    // Each case builds a fresh tree at scale 2. It takes the first frame, syncs, takes a second
    // frame for the exposure, applies the change, frames once more and compares. It then hides the
    // window and frames before the tree goes out of scope.
    auto run = [&](const char* server) {
        ui::Screen::main().setScale(2);
        for (const Case& c : cases) {
            PixelTree tree;
            if (c.build)
                c.build(tree);
            tree.window->makeKeyAndVisible();
            m_display->frame();
            XSync(m_display->native(), False);
            m_display->frame(); // the first exposure
            c.change(tree);
            m_display->frame();
            expectOverlayIsAFullRedraw(*m_display, *tree.window, std::string(server) + ", " + c.name);
            tree.window->setHidden(true);
            m_display->frame();
        }
    };
    // The suite's server offers MIT-SHM, so the first pass must use shared-memory images.
    EXPECT_TRUE(m_display->usesSharedMemory());
    run("shared memory");

    // The display is closed before a second server is started. The "-extension MIT-SHM" argument
    // starts it without that extension, so the second pass uploads through XPutImage.
    m_display.reset();
    xvfbtest::Xvfb::Options options;
    options.compositor = true;
    options.arguments = {"-extension", "MIT-SHM"};
    xvfbtest::Xvfb plain(options);
    XVFB_SKIP_UNLESS_AVAILABLE(plain);
    m_display = X11Display::open(plain.display());
    ASSERT_NE(m_display, nullptr);
    EXPECT_FALSE(m_display->usesSharedMemory());
    run("XPutImage");
    // Closes the display while plain is still alive; plain is destroyed at the end of the test.
    m_display.reset();
}

// Holds the X server for a connection of its own (XGrabServer), so that it handles no other
// connection's requests, until release() or, should the test wait on the server meanwhile,
// until kHoldLimit has passed.
class ServerHold {
public:
    // Seconds the hold lasts at most, and also the longest the constructor waits for the hold to
    // start.
    static constexpr double kHoldLimit = 10;

    explicit ServerHold(const std::string& display)
    {
        // The thread opens its own connection, grabs the server and syncs so the grab is in
        // effect, then signals that it has started. m_held stays false when the connection fails.
        m_thread = std::thread([this, display] {
            ::Display* d = XOpenDisplay(display.c_str());
            if (d) {
                XGrabServer(d);
                XSync(d, False);
            }
            std::unique_lock lock(m_mutex);
            m_held = d != nullptr;
            m_started = true;
            m_changed.notify_all();
            // Waits for release() for up to kHoldLimit; m_timedOut is set when the limit ended the
            // wait. The lock is dropped before ungrabbing and closing.
            m_timedOut = !m_changed.wait_for(lock, std::chrono::duration<double>(kHoldLimit), [this] { return m_released; });
            lock.unlock();
            if (d) {
                XUngrabServer(d);
                XCloseDisplay(d);
            }
        });
        std::unique_lock lock(m_mutex);
        // Blocks until the thread has grabbed the server or failed, so held() is meaningful once
        // construction returns.
        m_changed.wait_for(lock, std::chrono::duration<double>(kHoldLimit), [this] { return m_started; });
    }
    ~ServerHold() { release(); }

    bool held() const { return m_held; }
    // Ends the hold; false when it had ended by the limit.
    bool release()
    {
        // Only the first call joins the thread; a later call, such as the destructor's after an
        // explicit release(), returns the stored answer.
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_released = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
        return !m_timedOut;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started{false};
    bool m_held{false};
    bool m_released{false};
    bool m_timedOut{false};
    std::thread m_thread;
};

// The XSync that waits for one frame's upload leaves that upload's completion queued, to be
// read by a later frame: it does not say that the server has read the last upload.
TEST_F(X11DisplayTest, AnEarlierUploadsCompletionDoesNotEndTheWaitForTheLastOne)
{
    // The test needs shared-memory uploads, since it forges an MIT-SHM completion event.
    ASSERT_TRUE(m_display->usesSharedMemory());
    auto window = ui::Window::make(ui::Screen::main().bounds());
    auto box = ui::View::make({0, 0, 50, 50});
    box->setBackgroundColor(ui::Color{1, 0, 0, 1});
    window->addSubview(box);
    window->makeKeyAndVisible();
    ::Display* d = m_display->native();
    // Until a frame after the server has answered all composes nothing (so that no event of
    // the display's own requests is still to come) and no upload is pending.
    auto settled = [&] {
        // Retries for up to 10 seconds. Each try syncs and takes a frame, and the tree counts as
        // settled when that frame composes nothing and the window has no pending upload.
        return waitFor([&] {
            XSync(d, False);
            const auto composed = m_display->framesComposed();
            m_display->frame();
            return m_display->framesComposed() == composed && !m_display->uploadPending(*window);
        }, 10);
    };
    ASSERT_TRUE(settled()) << "the first frames' completions are taken";

    ServerHold hold(s_server->display());
    ASSERT_TRUE(hold.held());
    // NextRequest gives the serial of the next request, so beforeUpload - 1 belongs to a request
    // sent before the upload.
    const unsigned long beforeUpload = NextRequest(d);
    box->setBackgroundColor(ui::Color{0, 1, 0, 1});
    m_display->frame();
    EXPECT_TRUE(m_display->uploadPending(*window)) << "uploaded while the server attends to another connection";

    // A completion event with that older serial, for the overlay, is pushed back onto the
    // display's queue. The frame that reads it must still treat the upload as pending.
    XShmCompletionEvent stale{};
    stale.type = XShmGetEventBase(d) + ShmCompletion;
    stale.serial = beforeUpload - 1;
    stale.display = d;
    stale.drawable = m_display->overlayOf(*window);
    XPutBackEvent(d, reinterpret_cast<XEvent*>(&stale));
    m_display->frame();
    EXPECT_TRUE(m_display->uploadPending(*window)) << "the completion of a request before the upload";
    // true means the hold ended through release() and not by its limit, so no frame blocked on the
    // held server.
    EXPECT_TRUE(hold.release()) << "a frame waited on the server";
    // After the hold ends, the upload's real completion must clear the pending state within 10
    // seconds.
    EXPECT_TRUE(settled()) << "the upload's own completion";
}

TEST_F(X11DisplayTest, VideoShowsInTheRenderViewAndTheControlsBlendOverItUntilTheyFade)
{
    showPlayer();
    expectClipIn(*renderView(), "playing");

    auto controls = m_player->controlView();
    auto button = controls->playButton();
    const bool shownBefore = controls->isControlsVisible();
    // A click in the middle of the screen toggles the controls. When the first click hid them, a
    // second click shows them.
    click({kScreenWidth / 2, kScreenHeight / 2}); // the middle third
    ASSERT_TRUE(waitFor([&] { return controls->isControlsVisible() != shownBefore; }, 10)) << "the click toggles";
    if (!controls->isControlsVisible())
        click({kScreenWidth / 2, kScreenHeight / 2});
    ASSERT_TRUE(waitFor([&] { return controls->isControlsVisible(); }, 10));

    // The play button's translucent black over the yellow half: dimmed yellow, not black.
    Rgb seen;
    const ui::Rect b = button->convertRect(button->bounds(), nullptr);
    // Points 20% across the button must lie in the clip's yellow left half for the blend check to
    // mean anything.
    ASSERT_LT(b.minX() + b.width() * 0.2, kScreenWidth / 2) << "the sample point lies over the yellow half";
    const bool blended = waitFor([&] {
        const auto grab = s_server->grab(static_cast<int>(b.minX() + b.width() * 0.2), static_cast<int>(b.midY()), 1, 1);
        seen = grab.empty() ? Rgb{} : grab.at(0, 0);
        // Accepts a dimmed yellow: red between 40 and 235, green within 20 of red, and blue under
        // 40, which rules out both full yellow and black.
        return seen.r > 40 && seen.r < 235 && std::abs(seen.r - seen.g) < 20 && seen.b < 40;
    }, 20);
    EXPECT_TRUE(blended) << "under the play button: " << xvfbtest::describe(seen);

    // Below the play button (which now takes a click at the centre), still in the middle third.
    const ui::Point below{kScreenWidth / 2, b.maxY() + 12};
    // The point 12 points below the button must not hit the button or its subviews, so this click
    // reaches the toggle and not play.
    ASSERT_FALSE(m_window->hitTest(below)->isDescendantOfView(button.get()));
    click(below);
    // The controls must report themselves not visible and the control view hidden, after which the
    // yellow shows again under the button.
    ASSERT_TRUE(waitFor([&] { return !controls->isControlsVisible() && controls->isHidden(); }, 10));
    EXPECT_TRUE(pixelBecomes(*button, 0.2, 0.5, kYellow, seen)) << "faded: " << xvfbtest::describe(seen);
}

TEST_F(X11DisplayTest, FullscreenRoundTripKeepsTheVideoPlaying)
{
    showPlayer();
    auto sender = ui::TapGestureRecognizer::make();
    auto root = m_window->rootViewController();

    m_player->onFullscreenTap(*sender);
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() != nullptr; }, 10));
    auto presented = root->presentedViewController();
    // Presenting moves the render view into the presented controller's view.
    ASSERT_TRUE(renderView()->isDescendantOfView(presented->view().get())) << "the layers moved";
    double at = m_position;
    // Playback must move 0.3 seconds past the position read when fullscreen came up, before the
    // pixels are checked.
    EXPECT_TRUE(waitFor([&] { return m_position > at + 0.3; }));
    expectClipIn(*renderView(), "fullscreen");

    m_player->onFullscreenTap(*sender);
    ASSERT_TRUE(waitFor([&] { return root->presentedViewController() == nullptr; }, 10));
    // After dismissal the render view is back under the player view, and playback must advance
    // again.
    EXPECT_TRUE(renderView()->isDescendantOfView(m_player.get())) << "the layers came back";
    at = m_position;
    EXPECT_TRUE(waitFor([&] { return m_position > at + 0.3; }));
    expectClipIn(*renderView(), "back in place");
}

TEST_F(X11DisplayTest, ClosingTheWindowReleasesItsViewsAndLeavesNoEngine)
{
    showPlayer();
    std::weak_ptr<PlayerView> player = m_player;
    // The test's own reference is dropped, so the weak pointer expires only once the window
    // releases its views.
    m_player.reset(); // the window's views alone hold it now
    const auto topLevel = m_display->topLevelOf(*m_window);
    ASSERT_NE(topLevel, 0u);
    ui::Window* closed = nullptr;
    m_display->setCloseHandler([&](ui::Window& window) { closed = &window; });

    // What a window manager sends when its close button is pressed.
    ::Display* d = m_display->native();
    // A WM_PROTOCOLS client message in 32-bit format carrying WM_DELETE_WINDOW, sent with an empty
    // mask so X delivers it to the client that created the top level.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = topLevel;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, topLevel, False, 0, &event);
    XFlush(d);

    ASSERT_TRUE(waitFor([&] { return closed != nullptr; }, 10));
    // The handler gets the window itself, which is then hidden, has no top level and has lost its
    // root controller.
    EXPECT_EQ(closed, m_window.get());
    EXPECT_TRUE(m_window->isHidden());
    EXPECT_EQ(m_display->topLevelOf(*m_window), 0u);
    EXPECT_EQ(m_window->rootViewController(), nullptr);
    // Engine events already queued for the main thread hold the view until they have run.
    EXPECT_TRUE(waitFor([&] { return player.expired(); })) << "the views are released";
    EXPECT_TRUE(waitFor([] { return PlayerViewModel::liveHandles() == 0; })) << "the engine quits";
}

TEST(X11DisplayOptionsTest, ScreenOptionsAndTheChoiceOfADisplay)
{
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        ui::Rect bounds;
        double scale;
    };
    // After a reset the main screen is 390x844 points at scale 3; each failing case must leave it
    // that way.
    const ui::Rect phone = {0, 0, 390, 844};
    const Case cases[] = {
        {{"velmora"}, true, phone, 3},
        {{"velmora", "--screen=640x360", "--scale=1.5"}, true, {0, 0, 640, 360}, 1.5},
        {{"velmora", "--screen=640x"}, false, phone, 3},
        {{"velmora", "--screen=0x360"}, false, phone, 3},
        {{"velmora", "--scale=-1"}, false, phone, 3},
        {{"velmora", "--scale=2", "--screen=axb"}, false, phone, 3}, // nothing applied
    };
    for (const Case& c : cases) {
        ui::Screen::main().reset();
        std::string error;
        // Each case starts from a reset screen and reports its last argument on failure. The error
        // text must be empty exactly when parsing succeeds.
        EXPECT_EQ(X11Display::applyScreenOptions(c.arguments, error), c.ok) << c.arguments.back();
        EXPECT_EQ(error.empty(), c.ok) << c.arguments.back();
        EXPECT_EQ(ui::Screen::main().bounds(), c.bounds) << c.arguments.back();
        EXPECT_EQ(ui::Screen::main().scale(), c.scale) << c.arguments.back();
    }
    ui::Screen::main().reset();

    // DISPLAY is saved and restored around the checks below. wanted is true with DISPLAY set and
    // ordinary options, false with --headless-seconds, and false without DISPLAY.
    const auto saved = foundation::Environment::value("DISPLAY");
    foundation::Environment::set("DISPLAY", ":99");
    EXPECT_TRUE(X11Display::wanted({"velmora", "--scale=1"}));
    EXPECT_FALSE(X11Display::wanted({"velmora", "--headless-seconds=2"}));
    foundation::Environment::unset("DISPLAY");
    EXPECT_FALSE(X11Display::wanted({"velmora"}));
    // No display is open in this test, so a new MetalLayer gets no surface.
    EXPECT_EQ(ui::MetalLayer::make()->surface(), nullptr) << "headless: no surface";
    // Restored only when it was set before; otherwise it stays unset.
    if (saved)
        foundation::Environment::set("DISPLAY", *saved);
}

} // namespace
