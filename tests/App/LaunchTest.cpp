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
#include "Support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

class LaunchTest : public ::testing::Test {
protected:
    LaunchTest()
    {
        reset();
        foundation::Bundle::setMainPath(VELMORA_SOURCE_DIR); // Resources/main.jsbundle of the tree
        ui::Screen::main().setBounds({0, 0, 400, 800});
    }
    ~LaunchTest() override
    {
        reset();
        foundation::Bundle::setMainPath(std::nullopt);
    }
    static void reset()
    {
        BeanContainer::sharedInstance().removeAllBeans<Router>();
        ui::Application::shared().reset();
        ui::Screen::main().reset();
    }

    foundation::Log::Capture m_log;
};

struct LaunchCase {
    std::optional<std::string> previews;
    bool preview;
};

} // namespace

TEST_F(LaunchTest, FirstControllerFollowsThePreviewsVariableAndTheNavigationRootIsTheRouter)
{
    const LaunchCase cases[] = {
        {std::nullopt, false}, {"1", true}, {"true", false}, {"0", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previews ? "XCODE_RUNNING_FOR_PREVIEWS=\"" + *c.previews + "\"" : "unset");
        foundation::Environment::Scoped variable(RealAppDelegate::kPreviewsVariable, c.previews);
        ui::Screen::main().setBounds({0, 0, 400, 800});
        {
            auto delegate = RealAppDelegate::make();
            ui::Application::shared().setDelegate(delegate);
            EXPECT_TRUE(delegate->application(ui::Application::shared(), foundation::Dictionary::object()));

            auto window = delegate->window();
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->frame(), ui::Rect(0, 0, 400, 800)) << "the main screen's bounds";
            EXPECT_TRUE(window->isKeyWindow());
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->backgroundColor(), ui::Color::clear());

            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(window->rootViewController());
            ASSERT_NE(navigation, nullptr);
            EXPECT_TRUE(navigation->isNavigationBarHidden());
            EXPECT_TRUE(navigation->navigationBar()->isHidden());
            EXPECT_EQ(navigation->edgesForExtendedLayout(), ui::RectEdge::all);
            ASSERT_EQ(navigation->viewControllers().size(), 1u);
            auto first = navigation->topViewController();
            EXPECT_EQ(first->view()->frame(), ui::Rect(0, 0, 400, 800)) << "no bar above it";

            auto router = BeanContainer::sharedInstance().getBean<Router>();
            ASSERT_NE(router, nullptr);
            EXPECT_EQ(dynamic_cast<ui::NavigationController*>(router.get()), navigation.get())
                << "the navigation controller itself, not a proxy or the first controller";
            EXPECT_TRUE(BeanContainer::sharedInstance().proxys().empty());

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
        reset();
    }
}

TEST_F(LaunchTest, LaunchOptionsReachNeitherTheHostNorTheComponent)
{
    // A package whose bundle logs the initial properties its component is started with.
    const std::filesystem::path package = testsupport::scratchPath("package");
    struct Removed {
        const std::filesystem::path& path;
        ~Removed()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removed{package};
    std::filesystem::create_directories(package / "Resources");
    std::ofstream(package / "Resources" / "main.jsbundle")
        << "AppRegistry.registerComponent('VelmoraClient', () => (props, rootTag) => {\n"
           "  console.log('initial properties ' + JSON.stringify(props));\n"
           "});\n";
    foundation::Bundle::setMainPath(package.string());

    auto delegate = RealAppDelegate::make();
    ui::Application::shared().setDelegate(delegate);
    const foundation::Dictionary options = {{"url", "file:///elsewhere/main.jsbundle"}, {"hasDisplay", true}};
    EXPECT_TRUE(delegate->application(ui::Application::shared(), options));
    auto root = std::dynamic_pointer_cast<host::RootView>(
        std::dynamic_pointer_cast<ui::NavigationController>(delegate->window()->rootViewController())->topViewController()->view());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->host()->bundleURL(), "file://" + (package / "Resources" / "main.jsbundle").string());
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil(
        [&] { return m_log.contains("[script] initial properties {\"hasDisplay\":false}"); }, 5.0))
        << "the headless answer, not the option's";
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}

TEST_F(LaunchTest, PackagedBundleShowsAScreenAndLogsWhatTheModulesReport)
{
    auto delegate = RealAppDelegate::make();
    ui::Application::shared().setDelegate(delegate);
    delegate->application(ui::Application::shared(), foundation::Dictionary::object());
    auto root = std::dynamic_pointer_cast<host::RootView>(
        std::dynamic_pointer_cast<ui::NavigationController>(delegate->window()->rootViewController())->topViewController()->view());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil([&] { return !root->subviews().empty(); }, 5.0))
        << "the bundle's screen is placed in the root view";
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil(
        [&] { return m_log.contains("[script] status bar height: 47"); }, 5.0));
    bool familiesLogged = false;
    for (const auto& line : m_log.lines())
        familiesLogged = familiesLogged || line.starts_with("[script] font families: ");
    EXPECT_TRUE(familiesLogged);
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}

// The first PlayerView in the subtree of `view`, or none.
std::shared_ptr<PlayerView> findPlayer(const std::shared_ptr<ui::View>& view)
{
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
    ASSERT_TRUE(std::filesystem::exists(package + "/Resources/sample/sample.srt"));
    foundation::Bundle::setMainPath(package);
    auto delegate = RealAppDelegate::make();
    ui::Application::shared().setDelegate(delegate);
    delegate->application(ui::Application::shared(), foundation::Dictionary::object());
    std::shared_ptr<PlayerView> player;
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] {
        player = findPlayer(delegate->window());
        return player != nullptr;
    }, 60.0));
    auto hasSample = [&] {
        for (const PlayerTrackModel& track : player->player()->subtitles().value_or(std::vector<PlayerTrackModel>{}))
            if (track.title() == "sample.srt")
                return true;
        return false;
    };
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil(hasSample, 60.0)) << "the track picker lists the sample's subtitle";
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
    player->invalidate();
}

// The application main's own options, run with the real delegate.
class ApplicationMainTest : public LaunchTest {
protected:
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
    ui::Application::setSnapshotWriter([](ui::View& view, const std::string& path) {
        return ui::Snapshot::writePNG(view, path, 1);
    });
    const std::string path = testsupport::scratchPath("snapshot.png");

    EXPECT_EQ(run({"--headless-seconds=0.3", "--snapshot=" + path}), 0);
    std::ifstream png(path, std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG") << "the window was written";
    png.close();
    std::filesystem::remove(path);

    EXPECT_EQ(run({"--headless-seconds=0", "--snapshot=/nonexistent-folder/x.png"}), 1)
        << "a snapshot that cannot be written is not a success";
    EXPECT_TRUE(m_log.contains("Cannot write the snapshot to /nonexistent-folder/x.png"));
    ui::Application::setSnapshotWriter(nullptr);
}

TEST_F(ApplicationMainTest, BadOptionValuesAreRefusedBeforeLaunch)
{
    for (const std::string bad : {"--headless-seconds=", "--headless-seconds=abc", "--headless-seconds=-1",
                                  "--headless-seconds=inf", "--headless-seconds=2s", "--snapshot="}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run({bad}), 2);
        EXPECT_EQ(ui::Application::shared().windows().size(), 0u) << "nothing launched";
    }
    std::string error;
    const auto options = ui::Application::parseRunOptions({"velmora", "--other", "--headless-seconds=1.5"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->headlessSeconds, 1.5);
    EXPECT_FALSE(options->snapshotPath);
}
