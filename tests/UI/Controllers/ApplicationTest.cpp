/*
 * Tests ui::Application on the ControllerTest fixture: Application::main running the launch inside
 * the main run loop until a delegate stops it, and then releasing the delegate. Further tests
 * cover the deletion of views released off the main thread before main returns, the window list,
 * the status-bar frame while hidden, decided by controllers and read from another thread, and the
 * --tap-seconds option. Each delegate ends the run by calling stop() or posting it, which is what
 * lets main() return.
 */
#include "Support/ControllerTestSupport.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Controllers/ApplicationDelegate.h"
#include "Platform/UI/Controllers/NavigationController.h"
#include "Platform/UI/Controllers/StatusBarManager.h"
#include "Platform/UI/Controllers/WindowScene.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace controllertest;
using ui::Application;

namespace {

class ApplicationTest : public ControllerTest {
protected:
    // The status-bar frame as the UI module reads it: first window, its scene, its manager.
    static ui::Rect statusBarFrame()
    {
        // With no window, a default Rect is returned, which the tests compare against Rect().
        auto windows = Application::shared().windows();
        if (windows.empty())
            return {};
        return windows.front()->windowScene()->statusBarManager()->statusBarFrame();
    }
};

class LaunchingDelegate : public ui::ApplicationDelegate {
public:
    bool application(Application& application, const foundation::Dictionary& options) override
    {
        ++launches;
        sawOptions = options;
        keptWhileRunning = application.delegate().get() == this;
        // Taken as a sign that the launch runs from the loop, since at that point no block is left
        // waiting in the main queue.
        ranInLoop = dispatch::RunLoop::main().pendingBlocks() == 0;
        window = ui::Window::make(ui::Screen::main().bounds());
        window->setRootViewController(ui::ViewController::make());
        window->makeKeyAndVisible();
        // Something later in the loop ends it.
        dispatch::RunLoop::main().post([&application] { application.stop(); });
        return true;
    }
    int launches{0};
    bool ranInLoop{false};
    bool keptWhileRunning{false};
    foundation::Dictionary sawOptions;
    std::shared_ptr<ui::Window> window;
};

} // namespace

TEST_F(ApplicationTest, MainRunsTheLaunchInTheRunLoopUntilStopped)
{
    std::shared_ptr<LaunchingDelegate> made;
    // Writable arrays with a null entry after the last argument, as a C main receives them.
    char arg0[] = "velmora";
    char* argv[] = {arg0, nullptr};
    // main() calls the factory, and `made` keeps a reference to the delegate after the application
    // lets go of it.
    const int result = Application::main(1, argv, [&] {
        made = std::make_shared<LaunchingDelegate>();
        return made;
    });
    EXPECT_EQ(result, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->launches, 1);
    EXPECT_TRUE(made->ranInLoop);
    // The launch options are an empty object dictionary.
    EXPECT_TRUE(made->sawOptions.is_object() && made->sawOptions.empty());
    EXPECT_TRUE(made->keptWhileRunning) << "the application keeps its delegate while it runs";
    EXPECT_EQ(Application::shared().delegate(), nullptr) << "and lets go of it once the loop has ended";
    EXPECT_EQ(Application::shared().arguments(), std::vector<std::string>({"velmora"}));
    // The key window is still the delegate's window after the loop has ended.
    EXPECT_EQ(Application::shared().keyWindow(), made->window);
}

namespace {

// Notes its destruction, and whether it ran on the main thread; as it goes it hands `next`, if
// any, to another thread, which lets go of it last.
class HandedOffView : public ui::View {
public:
    struct Fate {
        std::atomic<bool> destroyed{false};
        std::atomic<bool> onMain{false};
    };
    static std::shared_ptr<HandedOffView> make(Fate& fate, std::shared_ptr<ui::View> next = nullptr)
    {
        return View::create<HandedOffView>(fate, std::move(next));
    }
    ~HandedOffView() override
    {
        // Recorded before `m_next` is released, so the fates of the two views are noted
        // independently.
        m_fate.onMain = dispatch::RunLoop::isMainThread();
        m_fate.destroyed = true;
        letGoOnAnotherThread(std::move(m_next));
    }
    static void letGoOnAnotherThread(std::shared_ptr<ui::View> view)
    {
        // Joined at once, so the release has happened on the other thread before this returns. The
        // lambda is mutable so that it can reset its own copy.
        std::thread([view = std::move(view)]() mutable { view.reset(); }).join();
    }

protected:
    HandedOffView(Fate& fate, std::shared_ptr<ui::View> next) : m_fate(fate), m_next(std::move(next)) {}

private:
    Fate& m_fate;
    std::shared_ptr<ui::View> m_next;
};

// Holds a view and stops at launch; once the loop has ended and the application lets go of it,
// another thread lets go of the view last.
class HandingOffDelegate : public ui::ApplicationDelegate {
public:
    explicit HandingOffDelegate(std::shared_ptr<ui::View> view) : m_view(std::move(view)) {}
    // Runs when the application lets go of the delegate after the loop has ended, so the last
    // reference to the view is dropped off the main thread.
    ~HandingOffDelegate() override { HandedOffView::letGoOnAnotherThread(std::move(m_view)); }
    bool application(Application& application, const foundation::Dictionary&) override
    {
        application.stop();
        return true;
    }

private:
    std::shared_ptr<ui::View> m_view;
};

} // namespace

// A view let go of last off the main thread after the loop has ended is deleted by a block
// queued for the main thread: main() runs it, and what it queues in turn, before it returns.
TEST_F(ApplicationTest, MainDestroysViewsLetGoOfOffTheMainThreadBeforeItReturns)
{
    HandedOffView::Fate first, second;
    {
        // `first` owns `second`. `view` is moved into the delegate when main() calls the factory,
        // leaving the delegate as the view's only owner.
        auto view = HandedOffView::make(first, HandedOffView::make(second));
        char arg0[] = "velmora";
        char* argv[] = {arg0, nullptr};
        EXPECT_EQ(Application::main(1, argv, [&] { return std::make_shared<HandingOffDelegate>(std::move(view)); }), 0);
    }
    EXPECT_TRUE(first.destroyed) << "the view the delegate held";
    EXPECT_TRUE(first.onMain);
    EXPECT_TRUE(second.destroyed) << "the view let go of while the first was destroyed";
    EXPECT_TRUE(second.onMain);
    // Every block queued by those deletions, including the one queued for `second`, has already
    // run.
    EXPECT_EQ(dispatch::RunLoop::main().pendingBlocks(), 0u);
    dispatch::RunLoop::main().drain(); // on a failure, nothing is left for the next test
}

TEST_F(ApplicationTest, WindowsAreListedWhileTheyLive)
{
    EXPECT_TRUE(Application::shared().windows().empty());
    EXPECT_EQ(statusBarFrame(), ui::Rect()) << "no window: no status bar frame";
    auto first = ui::Window::make();
    auto second = ui::Window::make();
    // Windows are listed in the order they were made.
    EXPECT_EQ(Application::shared().windows(), (std::vector<std::shared_ptr<ui::Window>>{first, second}));
    first.reset();
    // Dropping the only reference takes the window off the list.
    EXPECT_EQ(Application::shared().windows(), (std::vector<std::shared_ptr<ui::Window>>{second}));
}

TEST_F(ApplicationTest, StatusBarFrameIsEmptyWhileHidden)
{
    auto window = showWindow(ui::ViewController::make());
    const double width = ui::Screen::main().bounds().width();
    // When shown, the frame spans the screen's full width at the default height, from the origin.
    EXPECT_EQ(statusBarFrame(), ui::Rect(0, 0, width, ui::StatusBarManager::defaultHeight));

    Application::shared().setStatusBarHidden(true);
    EXPECT_TRUE(statusBarFrame().isEmpty());
    EXPECT_EQ(statusBarFrame().height(), 0);
    Application::shared().setStatusBarHidden(false);
    // The manager's height is used as soon as the bar is shown again: 20 instead of the default.
    window->windowScene()->statusBarManager()->setStatusBarHeight(20);
    EXPECT_EQ(statusBarFrame(), ui::Rect(0, 0, width, 20));
}

TEST_F(ApplicationTest, ControllerBasedStatusBarFollowsTheDecidingController)
{
    Application::shared().setViewControllerBasedStatusBarAppearance(true);
    auto root = controller("Root");
    auto nav = ui::NavigationController::make(root);
    auto window = showWindow(nav);
    EXPECT_FALSE(statusBarFrame().isEmpty());

    // A container's top child answers; its answer counts once an update is asked for.
    root->m_hidesStatusBar = true;
    EXPECT_FALSE(statusBarFrame().isEmpty());
    // Setting the flag alone changed nothing; only this call makes the root's answer count.
    root->setNeedsStatusBarAppearanceUpdate();
    EXPECT_TRUE(statusBarFrame().isEmpty());
    root->m_hidesStatusBar = false;
    root->setNeedsStatusBarAppearanceUpdate();

    // A sheet does not decide unless it captures the appearance; a full-screen one does.
    struct Case {
        ui::ModalPresentationStyle style;
        bool captures;
        bool hidden;
    };
    // A page sheet without capture leaves the bar shown; with capture, or at full screen, the
    // presented controller hides it.
    for (const Case& c : {Case{ui::ModalPresentationStyle::pageSheet, false, false},
                          Case{ui::ModalPresentationStyle::pageSheet, true, true},
                          Case{ui::ModalPresentationStyle::fullScreen, false, true}}) {
        auto shown = controller("Shown");
        shown->m_hidesStatusBar = true;
        shown->setModalPresentationStyle(c.style);
        shown->setModalPresentationCapturesStatusBarAppearance(c.captures);
        // The manual clock keeps animations from ending on their own. The advance at the end
        // completes the dismissal before the next case.
        dispatch::ScopedManualClock clock;
        nav->presentViewController(shown, true);
        EXPECT_EQ(statusBarFrame().isEmpty(), c.hidden) << "from the start of the presentation";
        nav->dismissViewController(true);
        EXPECT_FALSE(statusBarFrame().isEmpty()) << "back from the start of the dismissal";
        clock.advance(ui::ViewController::transitionDuration + 0.01);
    }
}

TEST_F(ApplicationTest, StatusBarFrameCanBeReadOffTheMainThread)
{
    // The UI module answers the status-bar height on the script thread.
    auto window = showWindow(ui::ViewController::make());
    const ui::Rect shown = statusBarFrame();
    ASSERT_FALSE(shown.isEmpty());
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, readShown{0}, readHidden{0}, torn{0};
    // Each read is classified as the shown frame, the empty hidden frame, or anything else, which
    // is counted as torn.
    std::thread reader([&] {
        while (!done) {
            const ui::Rect frame = statusBarFrame();
            if (frame == shown)
                ++readShown;
            else if (frame == ui::Rect())
                ++readHidden;
            else
                ++torn;
            ++reads;
        }
    });
    // Toggle while the reader runs, until it has read both states (or a time limit passes).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits until the reader has started, so that the toggles overlap its reads.
    while (reads == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // At least 2000 toggles, and more until both states have been read, bounded by the 20-second
    // deadline. Even values of i hide the bar.
    for (int i = 0; (i < 2000 || readShown == 0 || readHidden == 0) && std::chrono::steady_clock::now() < deadline; ++i)
        Application::shared().setStatusBarHidden(i % 2 == 0);
    // Shown again before the reader stops, so the final check can expect `shown`.
    Application::shared().setStatusBarHidden(false);
    done = true;
    reader.join();
    EXPECT_GT(readShown, 0);
    EXPECT_GT(readHidden, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(statusBarFrame(), shown);
}

namespace {

// Gives its subviews its bounds, in its layout pass only.
class FillingView : public ui::View {
public:
    static std::shared_ptr<FillingView> make() { return View::create<FillingView>(); }
    void layoutSubviews() override
    {
        // Frames are set only during a layout pass, so a subview added later has no frame until
        // another pass runs.
        for (const auto& sub : subviews())
            sub->setFrame(bounds());
    }

protected:
    FillingView() = default;
};

// Launches a window whose child, full-size once laid out, records each tap with its place.
class TapRecordingDelegate : public ui::ApplicationDelegate {
public:
    bool application(Application&, const foundation::Dictionary&) override
    {
        window = ui::Window::make({0, 0, 320, 480});
        window->setRootViewController(ui::ViewController::make());
        auto filling = FillingView::make();
        filling->setFrame({0, 0, 320, 480});
        auto child = ui::View::make(); // no frame until a layout pass runs
        // Only ended taps are recorded, in the child's own coordinates.
        child->addGestureRecognizer(ui::TapGestureRecognizer::make([this, child = child.get()](ui::GestureRecognizer& tap) {
            if (tap.state() == ui::GestureRecognizerState::ended)
                taps.push_back(tap.locationInView(child));
        }));
        window->rootViewController()->view()->addSubview(filling);
        window->makeKeyAndVisible();
        // Added after makeKeyAndVisible, so the child has no frame until a later layout pass runs.
        // A tap landing at the centre shows that such a pass ran first.
        filling->addSubview(child); // after the window's own layout pass, as a script's views come
        return true;
    }
    std::shared_ptr<ui::Window> window;
    std::vector<ui::Point> taps;
};

int runMain(std::vector<std::string> arguments, const std::shared_ptr<ui::ApplicationDelegate>& delegate)
{
    // The program name is prepended, as argv[0] is in a real run.
    arguments.insert(arguments.begin(), "velmora");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // argv points into this function's copy of `arguments`, which lives through the call, and argc
    // counts every element.
    return Application::main(static_cast<int>(argv.size()), argv.data(), [delegate] { return delegate; });
}

} // namespace

TEST_F(ApplicationTest, TapOptionTapsTheKeyWindowsCentreOnce)
{
    auto delegate = std::make_shared<TapRecordingDelegate>();
    // The tap is due at 0.1 s and the run stops at 1 s. The child fills the 320 by 480 window, so
    // the centre is (160, 240) in its coordinates.
    EXPECT_EQ(runMain({"--tap-seconds=0.1", "--headless-seconds=1"}, delegate), 0);
    ASSERT_EQ(delegate->taps.size(), 1u);
    EXPECT_EQ(delegate->taps[0], (ui::Point{160, 240}));

    auto late = std::make_shared<TapRecordingDelegate>();
    // The run stops at 0.1 s, before the tap due at 5 s, so the tap never happens and no timer is
    // left pending.
    EXPECT_EQ(runMain({"--tap-seconds=5", "--headless-seconds=0.1"}, late), 0);
    EXPECT_EQ(dispatch::RunLoop::main().pendingTimers(), 0u) << "the tap not yet due is cancelled with the stop";
    EXPECT_TRUE(late->taps.empty());
}

TEST_F(ApplicationTest, TapOptionRefusesBadValuesBeforeLaunch)
{
    // Empty, non-numeric, negative, non-finite and unit-suffixed values are each refused with exit
    // code 2 before the delegate launches.
    for (const std::string bad : {"", "abc", "-1", "inf", "nan", "1s"}) {
        SCOPED_TRACE(bad);
        auto delegate = std::make_shared<TapRecordingDelegate>();
        EXPECT_EQ(runMain({"--tap-seconds=" + bad}, delegate), 2);
        EXPECT_EQ(delegate->window, nullptr) << "nothing launched";
        EXPECT_TRUE(m_log.contains("Bad value of --tap-seconds (a number of seconds, 0 or more): " + bad));
    }
    std::string error;
    // Parsed directly: 2.5 is taken as it is, and --headless-seconds, which is not given, stays
    // unset.
    const auto options = Application::parseRunOptions({"velmora", "--tap-seconds=2.5"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->tapSeconds, 2.5);
    EXPECT_FALSE(options->headlessSeconds);
}

TEST_F(ApplicationTest, TapWithoutAKeyWindowIsLogged)
{
    // This test shows no window, so there is nothing to tap and the attempt is logged instead.
    Application::shared().tapKeyWindowCentre();
    EXPECT_TRUE(m_log.contains("Cannot tap: there is no key window"));
}
