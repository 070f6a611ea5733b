/*
 * Tests the launch path with the real application delegate. In-process launches check the window,
 * the navigation root registered as the Router bean and the first controller chosen by the
 * previews variable, then wait on the main run loop for what scripted bundles log and show.
 * ApplicationMainTest drives the argument-reading main entry with its headless-time and snapshot
 * options. The last test spawns the built program as a child process on a virtual X server and
 * samples grabbed pixels for the sample clip. The fixture resets the Router beans, the shared
 * application and the main screen both before and after each test, so no state carries over.
 */
#include "App/BeanContainer.h"
#include "App/RealAppDelegate.h"
#include "App/RootViewController.h"
#include "App/Router.h"
#include "App/RouterNavigationController.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Environment.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/RootView.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Player/PlayerTrackModel.h"
#include "Player/Views/PlayerView.h"
#include "Player/Views/PreviewViewController.h"
#include "Platform/UI/X11/X11Display.h"
#include "Support/Scratch.h"
#include "Support/Xvfb.h"
#include "Support/XvfbSkip.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The process environment, read by AppProcess to build the child's environment block.
extern char** environ;

namespace {

// Fixture for in-process launches: the main bundle points at the source tree and the main screen
// is 400x800 unless a test changes them.
class LaunchTest : public ::testing::Test {
protected:
    LaunchTest()
    {
        // Clears whatever an earlier test in the same process left behind, before this test sets
        // its own bundle path and screen.
        reset();
        foundation::Bundle::setMainPath(VELMORA_SOURCE_DIR); // Resources/main.jsbundle of the tree
        // The 400x800 bounds are what the window and the first controller's view are later
        // compared with.
        ui::Screen::main().setBounds({0, 0, 400, 800});
    }
    ~LaunchTest() override
    {
        // The main path is cleared after the reset so that later fixtures do not resolve bundles
        // from this tree.
        reset();
        foundation::Bundle::setMainPath(std::nullopt);
    }
    static void reset()
    {
        BeanContainer::sharedInstance().removeAllBeans<Router>();
        ui::Application::shared().reset();
        ui::Screen::main().reset();
    }

    // Collects log lines for the test's lifetime; tests query it with contains() and with lines()
    // for one channel.
    foundation::Log::Capture m_log;
};

// One launch: the previews variable's value (nullopt leaves it unset) and whether the preview
// controller is expected first.
struct LaunchCase {
    std::optional<std::string> previews;
    bool preview;
};

} // namespace

TEST_F(LaunchTest, FirstControllerFollowsThePreviewsVariableAndTheNavigationRootIsTheRouter)
{
    // Only the exact text "1" selects the preview controller; "true", "0", an empty value and an
    // unset variable all select the script host's root controller.
    const LaunchCase cases[] = {
        {std::nullopt, false}, {"1", true}, {"true", false}, {"0", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previews ? "XCODE_RUNNING_FOR_PREVIEWS=\"" + *c.previews + "\"" : "unset");
        // The variable takes the case's value for this iteration's launch, so each case is
        // evaluated independently of the others.
        foundation::Environment::Scoped variable(RealAppDelegate::kPreviewsVariable, c.previews);
        // Set again on every iteration because reset() at the end of the previous case also resets
        // the main screen and discards the constructor's bounds.
        ui::Screen::main().setBounds({0, 0, 400, 800});
        {
            // Kept inside the inner block so the delegate, window and controllers go out of scope
            // before reset() prepares the next case.
            auto delegate = RealAppDelegate::make();
            ui::Application::shared().setDelegate(delegate);
            EXPECT_TRUE(delegate->application(ui::Application::shared(), foundation::Dictionary::object()));

            auto window = delegate->window();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->frame(), ui::Rect(0, 0, 400, 800)) << "the main screen's bounds";
            EXPECT_TRUE(window->isKeyWindow());
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->backgroundColor(), ui::Color::clear());

            // The window's root must be a navigation controller with its bar hidden both on the
            // controller and on the bar view, extended layout on every edge, and exactly one
            // controller on its stack.
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
            ASSERT_NE(navigation, nullptr);
            EXPECT_TRUE(navigation->isNavigationBarHidden());
            EXPECT_TRUE(navigation->navigationBar()->isHidden());
            EXPECT_EQ(navigation->edgesForExtendedLayout(), ui::RectEdge::all);
            ASSERT_EQ(navigation->viewControllers().size(), 1u);
            auto first = navigation->topViewController();
            // With the bar hidden, the first controller's view covers the whole 400x800 window.
            EXPECT_EQ(first->view()->frame(), ui::Rect(0, 0, 400, 800)) << "no bar above it";

            auto router = BeanContainer::sharedInstance().getBean<Router>();
            ASSERT_NE(router, nullptr);
            // The Router bean is cross-cast to a navigation controller and compared by address, so
            // the bean and the window's root must be one object.
            EXPECT_EQ(dynamic_cast<ui::NavigationController*>(router.get()), navigation.get())
                << "the navigation controller itself, not a proxy or the first controller";
            // No proxy entries are expected in the bean container after a launch.
            EXPECT_TRUE(BeanContainer::sharedInstance().proxys().empty());

            // Null when the first view is not a script host root view, which is the expected
            // outcome in the preview case.
            auto root = std::dynamic_pointer_cast<host::RootView>(first->view());
            if (c.preview) {
                EXPECT_NE(std::dynamic_pointer_cast<PreviewViewController>(first), nullptr);
                EXPECT_EQ(root, nullptr) << "no script host under the preview tools";
            } else {
                EXPECT_NE(std::dynamic_pointer_cast<RootViewController>(first), nullptr);
                ASSERT_NE(root, nullptr) << "the host's root view is the controller's view";
                EXPECT_EQ(root->moduleName(), "VelmoraClient");
                EXPECT_EQ(root->host()->bundleURL(),
                          "file://" + std::string(VELMORA_SOURCE_DIR) + "/Resources/main.jsbundle");
            }
        }
        // Reset between cases so that the next launch registers a fresh Router bean and starts
        // from an empty application.
        reset();
    }
}

TEST_F(LaunchTest, LaunchOptionsReachNeitherTheHostNorTheComponent)
{
    // A package whose bundle logs the initial properties its component is started with.
    const std::filesystem::path package = testsupport::scratchPath("package");
    // Removes the scratch package when the test ends, including after a failing ASSERT returns
    // early; the error_code overload keeps a failed removal from throwing out of the destructor.
    struct Removed {
        const std::filesystem::path& path;
        ~Removed()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removed{package};
    std::filesystem::create_directories(package / "Resources");
    // The bundle registers the 'VelmoraClient' component and logs its props as JSON, which the log
    // shows with a "[script] " prefix.
    std::ofstream(package / "Resources" / "main.jsbundle")
        << "AppRegistry.registerComponent('VelmoraClient', () => (props, rootTag) => {\n"
           "  console.log('initial properties ' + JSON.stringify(props));\n"
           "});\n";
    // Pointing the main bundle at the scratch package makes its Resources/main.jsbundle the one
    // loaded.
    foundation::Bundle::setMainPath(package.string());

    auto delegate = RealAppDelegate::make();
    ui::Application::shared().setDelegate(delegate);
    // Both options are deliberately different from the expected outcome: "url" names another
    // bundle and "hasDisplay" is true, while the host must use the package's bundle and the
    // component must receive hasDisplay false.
    const foundation::Dictionary options = {{"url", "file:///elsewhere/main.jsbundle"}, {"hasDisplay", true}};
    EXPECT_TRUE(delegate->application(ui::Application::shared(), options));
    auto root = std::dynamic_pointer_cast<host::RootView>(
        std::dynamic_pointer_cast<ui::NavigationController>(delegate->window()->rootViewController())->topViewController()->view());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->host()->bundleURL(), "file://" + (package / "Resources" / "main.jsbundle").string());
    // Waits up to 5 seconds on the main run loop for the component's logged props.
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil(
        [&] { return m_log.contains("[script] initial properties {\"hasDisplay\":false}"); }, 5.0))
        << "the headless answer, not the option's";
    // A launch that works leaves nothing on the host error channel.
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}

TEST_F(LaunchTest, PackagedBundleShowsAScreenAndLogsWhatTheModulesReport)
{
    // Runs the source tree's own bundle, the one the fixture's main path selects.
    auto delegate = RealAppDelegate::make();
    ui::Application::shared().setDelegate(delegate);
    delegate->application(ui::Application::shared(), foundation::Dictionary::object());
    auto root = std::dynamic_pointer_cast<host::RootView>(
        std::dynamic_pointer_cast<ui::NavigationController>(delegate->window()->rootViewController())->topViewController()->view());
    ASSERT_NE(root, nullptr);
    // The view placed into the root view is how the test detects that the bundle has rendered a
    // screen.
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return !root->subviews().empty(); }, 5.0))
        << "the bundle's screen is placed in the root view";
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil(
        [&] { return m_log.contains("[script] status bar height: 47"); }, 5.0));
    // Only the prefix is checked here; the family list that follows it is not compared.
    bool familiesLogged = false;
    for (const auto& line : m_log.lines())
        familiesLogged = familiesLogged || line.starts_with("[script] font families: ");
    EXPECT_TRUE(familiesLogged);
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}

// The first PlayerView in the subtree of `view`, or none.
std::shared_ptr<PlayerView> findPlayer(const std::shared_ptr<ui::View>& view)
{
    // Pre-order, depth-first search: the view itself is tested first, then each child subtree in
    // subview order, and the first match found is returned.
    if (auto player = std::dynamic_pointer_cast<PlayerView>(view))
        return player;
    for (const auto& child : view->subviews())
        if (auto player = findPlayer(child))
            return player;
    return nullptr;
}

// The application's own bundle, run from the built package (its sample media are made there):
// the player plays the sample clip with the sample's external subtitle file.
TEST_F(LaunchTest, BuiltPackagePlaysTheSampleClipWithItsExternalSubtitleTrack)
{
    const std::string package = VELMORA_BINARY_DIR "/Velmora.app";
    // Fails early with a clear reason when the package was built without its sample media.
    ASSERT_TRUE(std::filesystem::exists(package + "/Resources/sample/sample.srt"));
    foundation::Bundle::setMainPath(package);
    auto delegate = RealAppDelegate::make();
    ui::Application::shared().setDelegate(delegate);
    delegate->application(ui::Application::shared(), foundation::Dictionary::object());
    std::shared_ptr<PlayerView> player;
    // The window is searched again on every pass because the player only appears once the bundle
    // has rendered it; the search gives up after 60 seconds.
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] {
        player = findPlayer(delegate->window());
        return player != nullptr;
    }, 60.0));
    auto hasSample = [&] {
        // subtitles() has no value until the player has a track list; value_or supplies an empty
        // vector so the loop simply finds nothing yet.
        for (const PlayerTrackModel& track : player->player()->subtitles().value_or(std::vector<PlayerTrackModel>{}))
            if (track.title() == "sample.srt")
                return true;
        return false;
    };
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil(hasSample, 60.0)) << "the track picker lists the sample's subtitle";
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
    // Ends the player before the fixture resets the application.
    player->invalidate();
}

// The application main's own options, run with the real delegate.
class ApplicationMainTest : public LaunchTest {
protected:
    // Prepends the program name as argv[0]; the argv pointers refer to the strings in `arguments`,
    // which remain alive until main returns. Exit codes below: 0 on success, 1 when the snapshot
    // cannot be written, 2 for rejected options.
    int run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "velmora");
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        return ui::Application::main(static_cast<int>(argv.size()), argv.data(),
                                     [] { return RealAppDelegate::make(); });
    }
};

TEST_F(ApplicationMainTest, RunsHeadlessForTheGivenTimeAndWritesTheSnapshot)
{
    // Snapshots are written as PNG files at scale 1.
    ui::Application::setSnapshotWriter([](ui::View& view, const std::string& path) {
        return ui::Snapshot::writePNG(view, path, 1);
    });
    const std::string path = testsupport::scratchPath("snapshot.png");

    // Runs headless for 0.3 seconds and then writes the window to the scratch path.
    EXPECT_EQ(run({"--headless-seconds=0.3", "--snapshot=" + path}), 0);
    std::ifstream png(path, std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    // Bytes 1 to 3 of a PNG file's signature spell "PNG".
    EXPECT_EQ(std::string(signature + 1, 3), "PNG") << "the window was written";
    png.close();
    std::filesystem::remove(path);

    // A zero-second run with an unwritable path still launches, then exits with 1 and logs the
    // path it failed to write.
    EXPECT_EQ(run({"--headless-seconds=0", "--snapshot=/nonexistent-folder/x.png"}), 1)
        << "a snapshot that cannot be written is not a success";
    EXPECT_TRUE(m_log.contains("Cannot write the snapshot to /nonexistent-folder/x.png"));
    // Cleared so that later tests do not write snapshots.
    ui::Application::setSnapshotWriter(nullptr);
}

TEST_F(ApplicationMainTest, BadOptionValuesAreRefusedBeforeLaunch)
{
    // An empty value, non-numeric text, a negative number, infinity, a number with a unit
    // appended, and an empty snapshot path: each must exit with 2 before any window is created.
    for (const std::string bad : {"--headless-seconds=", "--headless-seconds=abc", "--headless-seconds=-1",
                                  "--headless-seconds=inf", "--headless-seconds=2s", "--snapshot="}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run({bad}), 2);
        EXPECT_EQ(ui::Application::shared().windows().size(), 0u) << "nothing launched";
    }
    std::string error;
    // Unknown arguments such as "--other" are passed over, "1.5" is parsed as a number, and a
    // missing --snapshot leaves the snapshot path empty.
    const auto options = ui::Application::parseRunOptions({"velmora", "--other", "--headless-seconds=1.5"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->headlessSeconds, 1.5);
    EXPECT_FALSE(options->snapshotPath);
}

namespace {

// The built application run as a process of its own, in this process's environment (DISPLAY
// included) with its log on, writing its output to `logPath`; ended (SIGTERM, then SIGKILL)
// and reaped with the object.
class AppProcess {
public:
    // How long the destructor waits after SIGTERM before it sends SIGKILL.
    static constexpr double kStopLimit = 5; // seconds to end on SIGTERM

    AppProcess(const std::string& program, const std::string& logPath)
    {
        // Every entry except VELMORA_LOG_QUIET is copied, which is how the child's log stays on;
        // the strings are owned by `environment` and outlive the spawn.
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("VELMORA_LOG_QUIET="))
                environment.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string name = program;
        // The program path is passed both as the executable path and as argv[0]; posix_spawn does
        // not search PATH.
        char* argv[] = {name.data(), nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input reads from /dev/null, standard output truncates or creates the log file,
        // and standard error is duplicated onto that same file.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // Closes every descriptor above standard error so the child inherits none of the test
        // process's open files.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        // On failure m_pid is set to -1, which makes started() false and turns the destructor into
        // a no-op.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Sends SIGTERM, then polls every 10 ms for up to kStopLimit seconds; if the child is still
    // alive it is killed and then reaped with a blocking waitpid.
    ~AppProcess()
    {
        if (m_pid <= 0 || !running())
            return;
        ::kill(m_pid, SIGTERM);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStopLimit);
        while (running() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (running()) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // False once it has ended (it is reaped then).
    bool running()
    {
        // Once waitpid has returned the pid, the child is reaped and m_ended stays set, so the
        // same pid is never waited on again.
        if (m_pid <= 0 || m_ended)
            return false;
        int status = 0;
        // WNOHANG makes this a poll: the call returns 0 while the child is still alive, and the
        // pid once it has exited.
        m_ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        return !m_ended;
    }

private:
    pid_t m_pid{-1};
    bool m_ended{false};
};

// Reads the whole file through its stream buffer; a file that cannot be opened gives no text.
std::string contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The application itself on a virtual screen with a compositor, at the main screen's default
// size (390x844 points at scale 3: a 1170x2532 window), uploading its views through
// shared-memory images and with XPutImage: the sample clip shows where the player draws it.
TEST(ApplicationOnAScreenTest, TheSampleClipShowsAtTheDefaultScreenSize)
{
    const std::string program = VELMORA_BINARY_DIR "/Velmora.app/velmora";
    ASSERT_TRUE(std::filesystem::exists(program));
    constexpr int kWidth = 1170;
    constexpr int kHeight = 2532;
    // The clip (640x360, six colour bars across) fitted to the full-screen player's width.
    constexpr int kVideoHeight = kWidth * 360 / 640;
    // (2532 - 658) / 2 = 937, the first row of the vertically centred clip.
    constexpr int kVideoTop = (kHeight - kVideoHeight) / 2;
#if defined(__SANITIZE_THREAD__)
    // Beside a busy loop per core, the ThreadSanitizer build of the application at this size
    // left mpv at the clip's first position for minutes (with XPutImage uploads); the plain and
    // AddressSanitizer builds run it.
    GTEST_SKIP() << "the ThreadSanitizer build of the application does not keep up at the phone's size";
#endif
    // Seconds for the application to show the clip. The AddressSanitizer build of it draws the
    // phone's 1170x2532 pixels several times slower: the limit is stretched there (the wait ends
    // as soon as the clip shows).
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kLimit = 240;
#else
    constexpr double kLimit = 60;
#endif
    // The allowed colour distance passed to xvfbtest::near.
    constexpr int kTolerance = 40;
    // Bars without the clip's moving marks but for its thin diagonal band: most of their
    // points show the bar's colour.
    struct Bar {
        const char* name;
        xvfbtest::Rgb colour;
        int x;
    };
    // Sample columns: 1170 * 5 / 12 = 487 and 1170 * 7 / 12 = 682.
    const Bar bars[] = {{"yellow", {255, 255, 0}, kWidth * 5 / 12}, {"blue", {0, 0, 255}, kWidth * 7 / 12}};
    // Fractions of the clip's height; at 0.15 the sample row is 658 * 0.15 = 98, counted from the
    // top of the grabbed region rather than of the screen.
    const double heights[] = {0.15, 0.3, 0.45, 0.6, 0.75};
    auto showsTheClip = [&](const xvfbtest::Grab& grab, std::string& seen) {
        bool all = true;
        std::ostringstream text;
        for (const Bar& bar : bars) {
            int matches = 0;
            text << bar.name << ":";
            for (double h : heights) {
                const xvfbtest::Rgb c = grab.at(bar.x, static_cast<int>(kVideoHeight * h));
                matches += xvfbtest::near(c, bar.colour, kTolerance) ? 1 : 0;
                text << " " << xvfbtest::describe(c);
            }
            text << "; ";
            // A bar counts as shown when more than half of its samples match, so at least 3 of the
            // 5; the clip counts as shown only when both bars do.
            all = all && matches * 2 > static_cast<int>(std::size(heights));
        }
        seen = text.str();
        return all;
    };

    struct Case {
        const char* name;
        std::vector<std::string> serverArguments;
        bool sharedMemory;
    };
    // The second case starts the X server with the MIT-SHM extension disabled, so the application
    // has to upload its views with XPutImage.
    const Case cases[] = {
        {"shared memory", {}, true},
        {"XPutImage", {"-extension", "MIT-SHM"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xvfbtest::Xvfb::Options options;
        options.width = kWidth;
        options.height = kHeight;
        options.compositor = true;
        options.arguments = c.serverArguments;
        xvfbtest::Xvfb server(options);
        // Skips the test when no virtual X server can be started.
        XVFB_SKIP_UNLESS_AVAILABLE(server);
        const std::string log = testsupport::scratchPath(std::string("log-") + (c.sharedMemory ? "shm" : "put"));
        bool shown = false;
        std::string seen;
        xvfbtest::Grab grab;
        {
            AppProcess app(program, log);
            ASSERT_TRUE(app.started());
            const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLimit);
            // Grabs the clip's region every 100 ms until the clip shows, the application exits or
            // the time limit passes.
            while (!shown && app.running() && std::chrono::steady_clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                grab = server.grab(0, kVideoTop, kWidth, kVideoHeight);
                // An empty grab counts as the clip not being shown yet.
                shown = !grab.empty() && showsTheClip(grab, seen);
            }
            EXPECT_TRUE(app.running()) << "the application ended early";
        }
        const std::string output = contents(log);
        const std::string png = testsupport::scratchPath(std::string("video-") + (c.sharedMemory ? "shm" : "put") + ".png");
        EXPECT_TRUE(shown) << "the video region: " << seen << "(written to " << png << ")\n" << output;
        // The last grab is written out only on failure, to the path already named in the message
        // above.
        if (!shown)
            grab.writePng(png);
        // The log mentions the missing shared memory exactly in the case where the server runs
        // without it.
        EXPECT_EQ(output.find(ui::X11Display::kNoShmLog) == std::string::npos, c.sharedMemory) << output;
        std::filesystem::remove(log);
    }
}
