// The player view's track pickers on real mpv, with the fixture clip's two audio tracks and
// its subtitle track, and the ten-second clip's one audio track.
#include "Player/Views/PlayerView.h"

#include "MediaSelectTestSupport.h"
#include "Player/EngineSupport.h"
#include "Player/PlayerViewModel.h"
#include "Support/ControllerTestSupport.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerEventView.h"
#include "Player/Views/PlayerMediaSelectView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using controllertest::ControllerTest;
using enginetest::waitUntil;

namespace {

std::vector<std::string> ids(const std::optional<std::vector<PlayerTrackModel>>& tracks)
{
    std::vector<std::string> list;
    for (const auto& track : tracks.value_or(std::vector<PlayerTrackModel>{}))
        list.push_back(track.ID());
    return list;
}

class PlayerViewTracksTest : public ControllerTest {
protected:
    PlayerViewTracksTest()
    {
        root->addSubview(view);
        view->setFrame({0, 0, 600, 400});
        root->layoutIfNeeded();
        view->setOption(foundation::Dictionary{{"vo", "null"}, {"ao", "null"}, {"sid", "no"}});
        view->player()->loadVideo(enginetest::fixture("clip.mkv"));
        view->player()->play();
    }
    ~PlayerViewTracksTest() override { view->invalidate(); }

    // Opens the picker as the control bar's button would, then taps a row.
    void choose(void (PlayerView::*open)(ui::GestureRecognizer&), int row)
    {
        auto sender = ui::TapGestureRecognizer::make();
        ((*view).*open)(*sender);
        root->layoutIfNeeded();
        ASSERT_TRUE(view->eventsView()->isSelectPresent());
        touches.tap(mediaselecttest::rowCenter(*view->eventsView()->selectView(), row));
        root->layoutIfNeeded();
    }

    mediaselecttest::PickerBundle bundle;
    std::shared_ptr<ui::View> root = ui::View::make({0, 0, 600, 400});
    std::shared_ptr<PlayerView> view = PlayerView::make();
    ui::TouchInjector touches{root};
};

} // namespace

TEST_F(PlayerViewTracksTest, AudioPickerSwitchesTheAudioTrack)
{
    auto engine = view->player();
    ASSERT_TRUE(waitUntil([&] { return ids(engine->audios()).size() == 2 && engine->currentAudioID() == "1"; }, 30));
    view->controlView()->showControls();

    choose(&PlayerView::onSelectAudioTap, 1);
    EXPECT_FALSE(view->controlView()->isControlsVisible()) << "opening the picker hides the bar";
    EXPECT_TRUE(waitUntil([&] { return engine->currentAudioID() == "2"; }, 30)) << engine->currentAudioID().value_or("none");
    EXPECT_TRUE(view->eventsView()->isSelectPresent()) << "the picker stays open";

    choose(&PlayerView::onSelectAudioTap, 0);
    EXPECT_TRUE(waitUntil([&] { return engine->currentAudioID() == "1"; }, 30)) << engine->currentAudioID().value_or("none");
}

TEST_F(PlayerViewTracksTest, SubtitlePickerSwitchesTheSubtitleTrack)
{
    auto engine = view->player();
    ASSERT_TRUE(waitUntil([&] { return ids(engine->subtitles()) == std::vector<std::string>{"1"}; }, 30));
    ASSERT_NE(engine->currentSubtitleID(), "1") << "none chosen at start";

    choose(&PlayerView::onSelectCaptionTap, 0);
    EXPECT_TRUE(waitUntil([&] { return engine->currentSubtitleID() == "1"; }, 30))
        << engine->currentSubtitleID().value_or("none");
}

TEST_F(PlayerViewTracksTest, ANewUrlClosesThePickerAndNoRowOfTheEarlierFileReachesTheEngine)
{
    auto engine = view->player();
    ASSERT_TRUE(waitUntil([&] { return ids(engine->audios()).size() == 2 && engine->currentAudioID() == "1"; }, 30));
    auto sender = ui::TapGestureRecognizer::make();
    view->onSelectAudioTap(*sender);
    root->layoutIfNeeded();
    auto picker = view->eventsView()->selectView();
    ASSERT_TRUE(view->eventsView()->isSelectPresent());

    // The script gives the next file, which has one audio track; once it plays, the user taps
    // where the earlier file's second row was, and the picker is asked for that row all the same.
    const ui::Point secondRow = mediaselecttest::rowCenter(*picker, 1);
    view->loadVideo(enginetest::fixture("clip10.mkv"));
    EXPECT_FALSE(view->eventsView()->isSelectPresent());
    ASSERT_TRUE(waitUntil([&] { return ids(engine->audios()) == std::vector<std::string>{"1"} && engine->currentAudioID() == "1"; }, 30));
    touches.tap(secondRow);
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), ui::IndexPath::forRow(1));
    EXPECT_EQ(engine->currentAudioID(), "1") << "the new file keeps its sound";

    // Opened again, the picker lists the new file's track, and its row reaches the engine.
    auto mpv = std::dynamic_pointer_cast<PlayerViewModel>(engine);
    ASSERT_NE(mpv, nullptr);
    std::int64_t none = 0;
    ASSERT_TRUE(enginetest::setProperty(*mpv, "aid", MPV_FORMAT_INT64, &none)); // audio off
    ASSERT_NE(engine->currentAudioID(), "1");
    choose(&PlayerView::onSelectAudioTap, 0);
    EXPECT_EQ(picker->datasource().size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return engine->currentAudioID() == "1"; }, 30)) << engine->currentAudioID().value_or("none");
}
