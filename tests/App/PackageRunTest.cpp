// The application's own run from its built package: the bundle's player plays the sample clip
// with the sample's external subtitle file.
#include "App/BeanContainer.h"
#include "App/RealAppDelegate.h"
#include "App/Router.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Player/PlayerTrackModel.h"
#include "Player/Views/PlayerView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// The first PlayerView in the subtree of `view`, or none.
std::shared_ptr<PlayerView> findPlayer(const std::shared_ptr<ui::View>& view)
{
    // Pre-order, depth-first: the view itself is tested first, then each child subtree in subview
    // order, returning the first match.
    if (auto player = std::dynamic_pointer_cast<PlayerView>(view))
        return player;
    for (const auto& child : view->subviews())
        if (auto player = findPlayer(child))
            return player;
    return nullptr;
}

// Runs the built package's bundle on a 390x844 main screen, resetting shared state around each
// test.
class PackageRunTest : public ::testing::Test {
protected:
    PackageRunTest()
    {
        reset();
        foundation::Bundle::setMainPath(kPackage);
        ui::Screen::main().setBounds({0, 0, 390, 844});
    }
    ~PackageRunTest() override
    {
        // The window gives up its controller tree before the delegate is released and the shared
        // state is reset.
        if (m_delegate)
            m_delegate->window()->setRootViewController(nullptr);
        m_delegate.reset();
        reset();
        foundation::Bundle::setMainPath(std::nullopt);
    }
    static void reset()
    {
        BeanContainer::sharedInstance().removeAllBeans<Router>();
        ui::Application::shared().reset();
        ui::Screen::main().reset();
    }

    static constexpr const char* kPackage = VELMORA_BINARY_DIR "/Velmora.app";
    foundation::Log::Capture m_log;
    // Kept as a member so that teardown can still reach the delegate's window.
    std::shared_ptr<RealAppDelegate> m_delegate;
};

TEST_F(PackageRunTest, TheSampleClipPlaysWithItsExternalSubtitleTrack)
{
    // Fails early with a clear reason when the package was built without its sample media.
    ASSERT_TRUE(std::filesystem::exists(std::string(kPackage) + "/Resources/sample/sample.srt"));
    m_delegate = RealAppDelegate::make();
    ui::Application::shared().setDelegate(m_delegate);
    m_delegate->application(ui::Application::shared(), foundation::Dictionary::object());
    std::shared_ptr<PlayerView> player;
    // The window is searched again on every pass, for up to 60 seconds, until the bundle has
    // rendered a player.
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] {
        player = findPlayer(m_delegate->window());
        return player != nullptr;
    }, 60.0));
    auto hasSample = [&] {
        // subtitles() has no value until the player has a track list; value_or supplies an empty
        // vector so the lambda returns false until then.
        for (const PlayerTrackModel& track : player->player()->subtitles().value_or(std::vector<PlayerTrackModel>{}))
            if (track.title() == "sample.srt")
                return true;
        return false;
    };
    EXPECT_TRUE(dispatch::RunLoop::main().runUntil(hasSample, 60.0)) << "the track picker lists the sample's subtitle";
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
    // Ends the player before the fixture's teardown runs.
    player->invalidate();
}

} // namespace
