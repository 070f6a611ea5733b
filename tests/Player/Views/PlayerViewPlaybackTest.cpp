// The player view's play button at the end of the fixture clip, on real mpv.
#include "Player/Views/PlayerView.h"

#include "IconBundle.h"
#include "Player/EngineSupport.h"
#include "Support/ControllerTestSupport.h"

#include "Platform/UI/Views/TouchInjector.h"
#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerControlView.h"

#include <gtest/gtest.h>

#include <vector>

using controllertest::ControllerTest;
using enginetest::waitUntil;

namespace {

class PlayerViewPlaybackTest : public ControllerTest {
protected:
    PlayerViewPlaybackTest()
    {
        root->addSubview(view);
        view->setFrame({0, 0, 600, 400});
        root->layoutIfNeeded();
        view->setOption(foundation::Dictionary{{"vo", "null"}, {"ao", "null"}});
        view->setOnPlayStateChange([this](const foundation::Dictionary& payload) {
            if (payload["type"] == PlayerEventTypeProgress)
                positions.push_back(payload["position"].get<double>());
        });
    }
    ~PlayerViewPlaybackTest() override { view->invalidate(); }

    std::string playIcon() { return icons.iconOf(*view->controlView()->playButton()); }
    void tapPlayButton()
    {
        auto button = view->controlView()->playButton();
        touches.tap(button->convertPoint(button->bounds().center(), nullptr));
    }

    viewtest::IconBundle icons;
    std::shared_ptr<ui::View> root = ui::View::make({0, 0, 600, 400});
    std::shared_ptr<PlayerView> view = PlayerView::make();
    ui::TouchInjector touches{root};
    std::vector<double> positions; // of the progress payloads, main thread
};

} // namespace

TEST_F(PlayerViewPlaybackTest, PlayTapAtTheEndPlaysTheFileAgainFromItsStart)
{
    auto engine = std::dynamic_pointer_cast<PlayerViewModel>(view->player());
    ASSERT_NE(engine, nullptr);
    view->loadVideo(enginetest::fixture("clip.mkv"));
    ASSERT_TRUE(waitUntil([&] { return engine->duration() == 5; }, 30));
    engine->seek(4);
    // mpv keeps the file open at its end and pauses it there.
    ASSERT_TRUE(waitUntil([&] { return playIcon() == "player/play" && enginetest::property(*engine, "pause") == "yes"; }, 30));
    ASSERT_TRUE(engine->isAtEnd());

    view->controlView()->showControls(); // its buttons take touches while the bar shows
    positions.clear();
    tapPlayButton();
    EXPECT_EQ(playIcon(), "player/pause");
    // From the start on: a position under a second, then one later by half a second.
    const auto playsFromTheStart = [&] {
        for (std::size_t i = 0; i < positions.size(); ++i)
            if (positions[i] < 1)
                for (std::size_t j = i + 1; j < positions.size(); ++j)
                    if (positions[j] > positions[i] + 0.5)
                        return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(playsFromTheStart, 20)) << positions.size() << " positions after the tap";
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_FALSE(engine->isAtEnd());
    EXPECT_EQ(playIcon(), "player/pause");
}
