// The player view's answers to injected touches on a 300-point-wide player.
#include "Player/Views/PlayerView.h"

#include "FakeVideoPlayer.h"
#include "Support/ControllerTestSupport.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Player/Views/PlayerContentView.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerEventView.h"
#include "Player/Views/PlayerNumberValueView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using controllertest::ControllerTest;
using ui::Point;
using viewtest::FakeVideoPlayer;

namespace {

// A 300 x 200 player in a plain root view: no view controller above it.
class PlayerViewInteractionTest : public ControllerTest {
protected:
    // Lays the view out at 300 x 200 so the gesture layer's thirds fall at 100 and 200, then drops
    // the engine calls the setup made.
    PlayerViewInteractionTest()
    {
        root->addSubview(view);
        view->setFrame({0, 0, 300, 200});
        root->layoutIfNeeded();
        engine->takeCalls();
    }

    std::shared_ptr<PlayerControlView> bar() { return view->controlView(); }
    std::shared_ptr<PlayerEventView> layer() { return view->eventsView(); }
    // The number view's progress as a whole percent; ShownLevelIsTruncated shows it is cut, not
    // rounded.
    std::size_t shownLevel() { return layer()->numberValueView()->progress(); }

    // One finger from `from` to `to` in four equal moves 1/32 s apart, then lifted there: a
    // move of 40 points horizontally is 320 points per second, of 125 points vertically 1000.
    void pan(Point from, Point to) { touches.drag(from, to, 4, 0, 1.0 / 32); }
    // Each tap is followed by a second on the manual clock, so the bar's fade has finished and its
    // alpha reads exactly 0 or 1.
    void tap(Point at)
    {
        touches.tap(at);
        clock.advance(1); // past the bar's fade
    }

    // Declared first, so the manual clock is constructed before the engine, view and injector.
    dispatch::ScopedManualClock clock;
    std::shared_ptr<FakeVideoPlayer> engine = FakeVideoPlayer::make();
    std::shared_ptr<ui::View> root = ui::View::make({0, 0, 300, 200});
    std::shared_ptr<PlayerView> view = PlayerView::make(engine);
    ui::TouchInjector touches{root};
};

} // namespace

TEST_F(PlayerViewInteractionTest, GestureLayerIsSplitIntoThirdsWithStrictAndInclusiveBounds)
{
    // The layer spans the full width, so the bounds 100 and 200 split it into thirds.
    ASSERT_EQ(layer()->frame().size.width, 300);
    struct Case {
        const char* name;
        Point from, to;
        const char* expected; // "brightness", "volume", a jump or "none"
    };
    // Vertical pans use strict bounds: below 100 is brightness, above 200 volume, and 100 and 200
    // do neither. A horizontal pan seeks only if it ends within 100 to 200 inclusive, so 99.5 and
    // 200.5 do nothing; a diagonal with equal sides counts as horizontal.
    const Case cases[] = {
        // Vertical pans upwards at 1000 points per second.
        {"vertical at 99", {99, 150}, {99, 25}, "brightness"},
        {"vertical at 100", {100, 150}, {100, 25}, "none"},
        {"vertical at 200", {200, 150}, {200, 25}, "none"},
        {"vertical at 201", {201, 150}, {201, 25}, "volume"},
        // Horizontal pans, classified where they end.
        {"horizontal ending at 100", {60, 100}, {100, 100}, "jumpForward 10"},
        {"horizontal ending at 200", {240, 100}, {200, 100}, "jumpBackward 10"},
        {"horizontal ending at 99.5", {59.5, 100}, {99.5, 100}, "none"},
        {"horizontal ending at 200.5", {240.5, 100}, {200.5, 100}, "none"},
        // Equal magnitudes count as horizontal: a seek in the middle, nothing on the left.
        {"diagonal in the middle", {110, 150}, {150, 110}, "jumpForward 10"},
        {"diagonal on the left", {10, 150}, {50, 110}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both levels start at 0.5 for every case, so a rise above it can only come from this
        // case's pan.
        bar()->setVolumeValue(0.5);
        bar()->setBrightnessValue(0.5);
        pan(c.from, c.to);
        clock.advance(1); // past the indicator's fade
        const std::string expected = c.expected;
        EXPECT_EQ(bar()->brightnessValue() > 0.5, expected == "brightness");
        EXPECT_EQ(bar()->volumeValue() > 0.5, expected == "volume");
        // takeCalls reads and clears, so each case sees only its own calls.
        const auto calls = engine->takeCalls();
        if (expected.starts_with("jump"))
            EXPECT_EQ(calls, std::vector<std::string>{expected});
        else
            EXPECT_TRUE(calls.empty()) << calls.front();
        EXPECT_FALSE(layer()->isNumberValueViewPresent()) << "hidden once the pan ends";
    }
}

TEST_F(PlayerViewInteractionTest, SeekPanEndingAtRestJumpsBackward)
{
    // Rightward motion of 40 points, then a hold of nearly a second before lifting: the jump comes
    // out backward, so the direction follows the end velocity, and zero does not count as forward.
    touches.began(0, {150, 100}, 0);
    touches.moved(0, {170, 100}, 0.03);
    touches.moved(0, {190, 100}, 0.06);
    touches.ended(0, {190, 100}, 1.0); // held still: no velocity left
    EXPECT_EQ(engine->takeCalls(), std::vector<std::string>{"jumpBackward 10"});
}

TEST_F(PlayerViewInteractionTest, PanLevelsFollowTheIdiomsFactor)
{
    // A pan of 125 points over 4/32 s is 1000 points per second, so each of the four changes moves
    // the level by 1000 × 1/20000 = 0.05 on a phone and 1000 × 1/70000 ≈ 0.0143 on a pad: 0.303 +
    // 4 × 0.05 = 0.503 shows 50, 0.903 − 4 × 0.0143 ≈ 0.8459 shows 84, and 0.98 + 0.2 is clamped
    // to 1.
    struct Case {
        const char* name;
        ui::UserInterfaceIdiom idiom;
        bool volume; // else brightness
        Point from, to;
        double start, level;
        std::size_t shown;
    };
    // Four level changes per pan (three Changed events and the Ended one) of 1000 points per
    // second times 1/20000 on a phone, 1/70000 on a pad.
    const Case cases[] = {
        {"phone, volume up", ui::UserInterfaceIdiom::phone, true, {250, 150}, {250, 25}, 0.303, 0.503, 50},
        {"phone, brightness down", ui::UserInterfaceIdiom::phone, false, {50, 25}, {50, 150}, 0.903, 0.703, 70},
        {"pad, volume up", ui::UserInterfaceIdiom::pad, true, {250, 150}, {250, 25}, 0.303, 0.36014285714285714, 36},
        {"pad, brightness down", ui::UserInterfaceIdiom::pad, false, {50, 25}, {50, 150}, 0.903, 0.84585714285714286, 84},
        {"volume clamped at 1", ui::UserInterfaceIdiom::phone, true, {250, 150}, {250, 25}, 0.98, 1.0, 100},
        {"brightness clamped at 0", ui::UserInterfaceIdiom::phone, false, {50, 25}, {50, 150}, 0.03, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The idiom is set before the pan starts, since it picks the factor.
        ui::Device::current().setUserInterfaceIdiom(c.idiom);
        if (c.volume)
            bar()->setVolumeValue(c.start);
        else
            bar()->setBrightnessValue(c.start);

        // Recorded so the check below can show the pan leaves the other level alone.
        const double other = c.volume ? bar()->brightnessValue() : bar()->volumeValue();
        touches.began(0, c.from, 0);
        // The first move gets the pan recognized: the indicator appears but no level moves yet.
        touches.moved(0, c.from + (c.to - c.from) * 0.25, 1.0 / 32);
        EXPECT_TRUE(layer()->isNumberValueViewPresent()) << "shown at Began";
        EXPECT_DOUBLE_EQ(c.volume ? bar()->volumeValue() : bar()->brightnessValue(), c.start) << "Began changes nothing";
        // Three more moves and the lift make the four changes counted above.
        for (int i = 2; i <= 4; ++i)
            touches.moved(0, c.from + (c.to - c.from) * (i / 4.0), i / 32.0);
        touches.ended(0, c.to, 4 / 32.0);
        clock.advance(1);

        EXPECT_NEAR(c.volume ? bar()->volumeValue() : bar()->brightnessValue(), c.level, 1e-9);
        EXPECT_DOUBLE_EQ(c.volume ? bar()->brightnessValue() : bar()->volumeValue(), other) << "the other level stays";
        EXPECT_EQ(shownLevel(), c.shown);
        EXPECT_FALSE(layer()->isNumberValueViewPresent()) << "hidden at Ended";
    }
    EXPECT_TRUE(engine->takeCalls().empty());
}

TEST_F(PlayerViewInteractionTest, ShownLevelIsTruncated)
{
    // 0.949 + 0.05 = 0.999 shows 99, not 100, and 0.5 + 0.0199 = 0.5199 shows 51: the percent is
    // cut, not rounded.
    bar()->setVolumeValue(0.949);
    view->adjustVolumeWithDelta(0.05);
    EXPECT_NEAR(bar()->volumeValue(), 0.999, 1e-12);
    EXPECT_EQ(shownLevel(), 99u);
    bar()->setBrightnessValue(0.5);
    view->adjustBrightnessWithDelta(0.0199);
    EXPECT_EQ(shownLevel(), 51u);
}

TEST_F(PlayerViewInteractionTest, TapTogglesTheControls)
{
    // The bar starts hidden with alpha 0; each tap on the left third flips it, and neither tap
    // reaches the engine.
    ASSERT_FALSE(bar()->isControlsVisible());
    ASSERT_EQ(bar()->alpha(), 0);
    tap({40, 100});
    EXPECT_TRUE(bar()->isControlsVisible());
    EXPECT_EQ(bar()->alpha(), 1);
    tap({40, 100});
    EXPECT_FALSE(bar()->isControlsVisible());
    EXPECT_EQ(bar()->alpha(), 0);
    EXPECT_TRUE(engine->takeCalls().empty());
}

TEST_F(PlayerViewInteractionTest, FullscreenTapWithoutAControllerAboveLeavesEverythingInPlace)
{
    tap({40, 100}); // the bar must be shown for its buttons to take touches
    const auto before = view->subviews();
    const auto button = bar()->fullscreenButton();
    // The button's rect in window coordinates; the hit test confirms a tap at its centre lands on
    // the button and not on the gesture layer.
    const ui::Rect frame = button->convertRect(button->bounds(), nullptr);
    ASSERT_EQ(root->hitTest(frame.center()), button) << "the tap reaches the button";
    // Clears the log so only lines written by the fullscreen tap are checked.
    m_log.clear();

    tap(frame.center());

    // With no view controller above it, the tap moves nothing: the three subviews stay in order as
    // content, bar and gesture layer, and no fullscreen state or engine call follows.
    EXPECT_EQ(view->subviews(), before);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0], view->contentView());
    EXPECT_EQ(before[1], bar());
    EXPECT_EQ(before[2], layer());
    EXPECT_FALSE(view->isFullscreen());
    EXPECT_FALSE(bar()->isFullscreen());
    EXPECT_EQ(engine->count("keepaspect"), 0u);
    EXPECT_TRUE(engine->takeCalls().empty());
    EXPECT_TRUE(m_log.lines().empty()) << m_log.lines().front();
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}
