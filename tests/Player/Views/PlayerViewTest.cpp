#include "Player/Views/PlayerView.h"

#include "FakeVideoPlayer.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Widgets/ActivityIndicatorView.h"
#include "Player/Views/PlayerEventView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using viewtest::FakeVideoPlayer;

namespace {

struct Sent {
    std::vector<foundation::Dictionary> payloads;
};

std::shared_ptr<PlayerView> makeView(const std::shared_ptr<FakeVideoPlayer>& engine, Sent& sent)
{
    auto view = PlayerView::make(engine);
    view->setOnPlayStateChange([&sent](const foundation::Dictionary& p) { sent.payloads.push_back(p); });
    return view;
}

} // namespace

TEST(PlayerViewTest, PlayEventsHopToTheMainQueueInOrderWithTheirPayloads)
{
    auto engine = FakeVideoPlayer::make();
    engine->setDuration(300);
    Sent sent;
    auto view = makeView(engine, sent);
    EXPECT_TRUE(view->eventsView()->indicator()->isAnimating());

    view->onPlayEvent(PlayerEventTypeProgress, {{"time", 12.7}});
    view->onPlayEvent(PlayerEventTypePause, {{"state", 1}});
    view->onPlayEvent(static_cast<PlayerEventType>(6), {{"state", 1}});
    view->onPlayEvent(PlayerEventTypeProgress, foundation::Dictionary::object());
    EXPECT_TRUE(sent.payloads.empty()); // queued, not run in place
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return sent.payloads.size() == 4; }, 5.0));

    EXPECT_EQ(sent.payloads[0], (foundation::Dictionary{{"type", 0}, {"duration", 300}, {"position", 12.7}}));
    EXPECT_EQ(sent.payloads[1], (foundation::Dictionary{{"type", 1}}));
    EXPECT_EQ(sent.payloads[2], (foundation::Dictionary{{"type", 6}}));
    EXPECT_EQ(sent.payloads[3], (foundation::Dictionary{{"type", 0}, {"duration", 300}, {"position", 0}}));
    EXPECT_FALSE(view->eventsView()->indicator()->isAnimating()); // stopped by the 12.7 s progress
}

TEST(PlayerViewTest, InvalidateAndDestructionEachStopAndQuitTheEngine)
{
    auto engine = FakeVideoPlayer::make();
    Sent sent;
    auto parent = ui::View::make();
    auto view = makeView(engine, sent);
    parent->addSubview(view);
    engine->takeCalls();

    view->invalidate();
    EXPECT_EQ(view->superview(), nullptr);
    view.reset();
    EXPECT_EQ(engine->calls(), (std::vector<std::string>{"stop", "quit", "stop", "quit"}));
}
