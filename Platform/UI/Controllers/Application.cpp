/*
 * Runs the process: main() keeps the arguments and parses the run options. It then sets the
 * delegate, posts the launch message, arms the stop and tap timers and runs the main run loop.
 * After the loop stops it cancels a tap not yet due, writes the snapshot if one was asked for, and
 * lets finishRun release the delegate and drain the main thread's queue. The shared instance keeps
 * weak references to windows and a scene made on first use, both under m_mutex, so other threads
 * can read them. updateStatusBarAppearance works out whether the status bar is hidden and hands
 * that, with the main screen's width, to the scene's status-bar manager.
 */
#include "Platform/UI/Controllers/Application.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Controllers/ApplicationDelegate.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Controllers/StatusBarManager.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Controllers/WindowScene.h"
#include "Platform/UI/Views/TouchInjector.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ui {

namespace {

constexpr const char* kBadHeadless = "Bad value of --headless-seconds (a number of seconds, 0 or more): ";
constexpr const char* kBadTap = "Bad value of --tap-seconds (a number of seconds, 0 or more): ";
constexpr const char* kNoTapWindow = "Cannot tap: there is no key window";
constexpr const char* kEmptySnapshot = "Bad value of --snapshot: no path";
constexpr const char* kNoSnapshotWriter = "Cannot write the snapshot: no snapshot writer is set";
constexpr const char* kNoWindow = "Cannot write the snapshot: there is no window";
constexpr const char* kSnapshotFailed = "Cannot write the snapshot to ";
constexpr const char* kLeftQueued = "Exiting with blocks for the main thread still queued after 2 s: ";

} // namespace

Application& Application::shared()
{
    static Application application;
    return application;
}

int Application::main(int argc, char** argv, DelegateFactory delegateFactory)
{
    DISPATCH_ASSERT_MAIN();
    Application& app = shared();
    // A negative argc copies nothing instead of forming a reversed range.
    app.m_arguments.assign(argv, argv + (argc > 0 ? argc : 0));
    std::string error;
    // Parsing comes before the delegate is made, so a bad option returns 2 with no delegate and no
    // loop run.
    const auto options = parseRunOptions(app.m_arguments, error);
    if (!options) {
        foundation::Log::system(error);
        return 2;
    }
    app.setDelegate(delegateFactory ? delegateFactory() : nullptr);
    // Posted rather than called, so the launch message runs as the loop's first work once run()
    // starts; the reference capture is valid because the shared instance is a function-local
    // static.
    dispatch::RunLoop::main().post([&app] {
        if (auto delegate = app.delegate())
            delegate->application(app, foundation::Dictionary::object());
    });
    if (options->headlessSeconds)
        dispatch::RunLoop::main().addTimer(*options->headlessSeconds, [&app] { app.stop(); });
    // Only the tap timer's id is kept, because it must be cancelled after run() returns.
    std::optional<dispatch::TimerId> tapTimer;
    if (options->tapSeconds)
        tapTimer = dispatch::RunLoop::main().addTimer(*options->tapSeconds, [&app] { app.tapKeyWindowCentre(); });
    dispatch::RunLoop::main().run();
    if (tapTimer)
        dispatch::RunLoop::main().cancelTimer(*tapTimer); // not due before the stop: no tap after it
    // The write happens only when --snapshot was given; a failed write still lets finishRun run
    // before main() returns 1.
    const bool snapshotFailed = options->snapshotPath && !app.writeSnapshot(*options->snapshotPath);
    app.finishRun();
    return snapshotFailed ? 1 : 0;
}

void Application::finishRun()
{
    DISPATCH_ASSERT_MAIN();
    // Unset before it goes, so that nothing its teardown runs reaches it.
    std::shared_ptr<ApplicationDelegate> delegate = std::move(m_delegate);
    delegate.reset();
    // Views let go of off the main thread are deleted by blocks queued for it, and a block may
    // queue more: run them until none is left (within a limit, should one queue itself for
    // ever). A block a thread still running queues after this stays in the queue, which is
    // never destroyed: it is not run, nor is what it holds destroyed off the main thread.
    auto& loop = dispatch::RunLoop::main();
    // A false result means blocks were still queued when finishSeconds ran out; their number is
    // logged.
    if (!loop.drainPosted(finishSeconds))
        foundation::Log::system(kLeftQueued + std::to_string(loop.pendingBlocks()));
}

std::optional<double> Application::parseNumber(const std::string& value)
{
    // This check is needed because strtod on "" converts nothing and leaves end on the terminator,
    // which would read as a valid 0.
    if (value.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so errno is reset first; "1e999" then
    // fails with ERANGE.
    errno = 0;
    const double number = std::strtod(value.c_str(), &end);
    // The end check rejects trailing text such as "3s"; isfinite rejects "inf" and "nan", which
    // strtod accepts.
    if (errno != 0 || *end != '\0' || !std::isfinite(number))
        return std::nullopt;
    return number;
}

namespace {

// A number of seconds, 0 or more, or none.
std::optional<double> parseSeconds(const std::string& value)
{
    const auto seconds = Application::parseNumber(value);
    // Negative values parse but are refused here, so "-1" is a bad value.
    return seconds && *seconds >= 0 ? seconds : std::nullopt;
}

} // namespace

std::optional<Application::RunOptions> Application::parseRunOptions(const std::vector<std::string>& arguments,
                                                                    std::string& error)
{
    RunOptions options;
    const std::string headless = kHeadlessOption;
    const std::string tap = kTapOption;
    const std::string snapshot = kSnapshotOption;
    // Index 0, the program, is skipped. A repeated option overwrites the earlier one, unknown
    // arguments are passed over, and the first bad value ends the whole parse.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.starts_with(headless)) {
            const std::string value = argument.substr(headless.size());
            options.headlessSeconds = parseSeconds(value);
            if (!options.headlessSeconds) {
                error = kBadHeadless + value;
                return std::nullopt;
            }
        } else if (argument.starts_with(tap)) {
            const std::string value = argument.substr(tap.size());
            options.tapSeconds = parseSeconds(value);
            if (!options.tapSeconds) {
                error = kBadTap + value;
                return std::nullopt;
            }
        } else if (argument.starts_with(snapshot)) {
            // "--snapshot=" with nothing after it is refused here; an empty seconds value is
            // refused by parseNumber instead.
            if (argument.size() == snapshot.size()) {
                error = kEmptySnapshot;
                return std::nullopt;
            }
            options.snapshotPath = argument.substr(snapshot.size());
        }
    }
    return options;
}

void Application::tapKeyWindowCentre()
{
    DISPATCH_ASSERT_MAIN();
    auto window = keyWindow();
    if (!window) {
        foundation::Log::system(kNoTapWindow);
        return;
    }
    window->layoutIfNeeded(); // touches land on what the screen shows, which is laid out
    const Rect bounds = window->bounds();
    // The point is the centre of the window's bounds; bounds {0, 0, 390, 844} give a tap at (195,
    // 422).
    TouchInjector(window).tap({bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
}

void Application::setSnapshotWriter(SnapshotWriter writer)
{
    shared().m_snapshotWriter = std::move(writer);
}

bool Application::writeSnapshot(const std::string& path)
{
    DISPATCH_ASSERT_MAIN();
    if (!m_snapshotWriter) {
        foundation::Log::system(kNoSnapshotWriter);
        return false;
    }
    auto window = keyWindow();
    if (!window) {
        // With no key window, the first live window listed, the oldest, is written.
        const auto all = windows();
        window = all.empty() ? nullptr : all.front();
    }
    if (!window) {
        foundation::Log::system(kNoWindow);
        return false;
    }
    if (!m_snapshotWriter(*window, path)) {
        foundation::Log::system(kSnapshotFailed + path);
        return false;
    }
    return true;
}

void Application::stop()
{
    dispatch::RunLoop::main().stop();
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Window>> result;
    // Expired windows are skipped but stay listed; addWindow prunes them.
    for (const auto& weak : m_windows) {
        if (auto window = weak.lock())
            result.push_back(std::move(window));
    }
    return result;
}

void Application::addWindow(const std::shared_ptr<Window>& window)
{
    std::lock_guard lock(m_mutex);
    // Dead entries are pruned on each add. Order of making is kept, and adding the same window
    // twice lists it twice.
    std::erase_if(m_windows, [](const auto& weak) { return weak.expired(); });
    m_windows.push_back(window);
}

std::shared_ptr<WindowScene> Application::windowScene()
{
    std::lock_guard lock(m_mutex);
    // Made under the mutex, so callers on several threads all get the same scene.
    if (!m_windowScene)
        m_windowScene = std::make_shared<WindowScene>();
    return m_windowScene;
}

void Application::setStatusBarHidden(bool hidden)
{
    DISPATCH_ASSERT_MAIN();
    m_statusBarHidden = hidden;
    updateStatusBarAppearance();
}

void Application::setViewControllerBasedStatusBarAppearance(bool based)
{
    m_viewControllerBasedStatusBar = based;
    updateStatusBarAppearance();
}

void Application::updateStatusBarAppearance()
{
    DISPATCH_ASSERT_MAIN();
    bool hidden = m_statusBarHidden;
    // In this mode the application-wide switch is ignored. With no window, or no deciding
    // controller, the bar is shown.
    if (m_viewControllerBasedStatusBar) {
        auto window = keyWindow();
        if (!window) {
            auto all = windows();
            window = all.empty() ? nullptr : all.front();
        }
        auto controller = window ? window->viewControllerForStatusBarAppearance() : nullptr;
        hidden = controller && controller->prefersStatusBarHidden();
    }
    // The manager receives the decision and the main screen's current width.
    windowScene()->statusBarManager()->update(hidden, Screen::main().bounds().width());
}

void Application::reset()
{
    m_delegate.reset();
    m_arguments.clear();
    {
        std::lock_guard lock(m_mutex);
        m_windows.clear();
    }
    // The snapshot writer and the scene object are kept; only the scene's status bar is put back
    // below.
    m_keyWindow.reset();
    m_idleTimerDisabled = false;
    m_statusBarHidden = false;
    m_viewControllerBasedStatusBar = false;
    auto manager = windowScene()->statusBarManager();
    manager->setStatusBarHeight(StatusBarManager::defaultHeight);
    manager->update(false, Screen::main().bounds().width());
}

} // namespace ui
