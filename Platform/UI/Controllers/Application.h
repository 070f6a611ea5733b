#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ApplicationDelegate;
class View;
class Window;
class WindowScene;

// The running application: one shared instance with its delegate, windows, scene, idle timer
// and status bar. Main thread only, except windows() and windowScene(), which any thread may
// call (a window's windowScene() and the scene's status-bar getters are thread-safe too, so
// the status-bar frame can be read off the main thread).
//
// The status bar is hidden by the application-wide switch (setStatusBarHidden), unless the
// application is set to view-controller-based status-bar appearance; then the key window's
// deciding controller (Window::viewControllerForStatusBarAppearance) answers
// prefersStatusBarHidden. The answers are read again on updateStatusBarAppearance, which
// presentations, dismissals and setNeedsStatusBarAppearanceUpdate run.
class Application {
public:
    static Application& shared();

    using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;
    // The process entry: makes the delegate, keeps it, and runs the main run loop until
    // stop(); the launch message (an empty options dictionary) is the loop's first work.
    // Call on the main thread. main() takes three options of its own (see RunOptions); the
    // arguments stay in arguments() as given. Returns 0; 2, without launching, for a bad
    // option; 1 when the snapshot asked for cannot be written.
    // Once the loop has stopped (and the snapshot is written), main() lets go of the delegate
    // and runs the blocks queued for the main thread, those they queue included, for up to
    // finishSeconds: a view let go of last on another thread is destroyed before it returns.
    static int main(int argc, char** argv, DelegateFactory delegateFactory);
    static constexpr double finishSeconds = 2.0;

    // --headless-seconds=N  stop after N seconds (a number, 0 or more) of real time
    // --tap-seconds=T       after T seconds (a number, 0 or more), one finger taps the key
    //                       window's centre
    // --snapshot=PATH       when the loop has stopped, write the key window (else the first
    //                       window) as a PNG to PATH
    struct RunOptions {
        std::optional<double> headlessSeconds;
        std::optional<double> tapSeconds;
        std::optional<std::string> snapshotPath;
    };
    static constexpr const char* kHeadlessOption = "--headless-seconds=";
    static constexpr const char* kTapOption = "--tap-seconds=";
    static constexpr const char* kSnapshotOption = "--snapshot=";
    // The options among `arguments` (the first, the program, is skipped; others are ignored);
    // none, with `error` set, when a value is bad.
    static std::optional<RunOptions> parseRunOptions(const std::vector<std::string>& arguments, std::string& error);
    // An option's whole value as a finite number (no text after it, not out of range), or none.
    static std::optional<double> parseNumber(const std::string& value);

    // Draws a view tree into a PNG file (the snapshot tool of the platform's Dev layer); needed
    // for --snapshot. Set before main().
    using SnapshotWriter = std::function<bool(View& view, const std::string& path)>;
    static void setSnapshotWriter(SnapshotWriter writer);
    // One finger down and up at the key window's centre (--tap-seconds); logs when there is
    // no key window.
    void tapKeyWindowCentre();
    // Ends the run loop that main() runs.
    void stop();
    // The arguments main() was given.
    const std::vector<std::string>& arguments() const { return m_arguments; }

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    // The live windows, in the order they were made.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    std::shared_ptr<WindowScene> windowScene();

    // Whether the system's idle timer (dimming and locking the screen) is off.
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

    // The application-wide status-bar switch.
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden);
    bool isViewControllerBasedStatusBarAppearance() const { return m_viewControllerBasedStatusBar; }
    void setViewControllerBasedStatusBarAppearance(bool based);
    // Reads the status-bar answers again and sets the scene's status bar from them.
    void updateStatusBarAppearance();

    // Back to the state before launch: no delegate, no windows listed, switches off, the
    // status bar at its default height (tests).
    void reset();

    // Used by Window.
    void addWindow(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window) { m_keyWindow = window; }

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    Application() = default;
    bool writeSnapshot(const std::string& path);
    void finishRun();

    mutable std::mutex m_mutex; // m_windows, m_windowScene
    std::shared_ptr<ApplicationDelegate> m_delegate;
    std::vector<std::string> m_arguments;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_keyWindow;
    std::shared_ptr<WindowScene> m_windowScene;
    bool m_idleTimerDisabled{false};
    bool m_statusBarHidden{false};
    bool m_viewControllerBasedStatusBar{false};
    SnapshotWriter m_snapshotWriter;
};

} // namespace ui
