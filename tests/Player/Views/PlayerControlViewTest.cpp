/*
 * Tests the player's control bar: its widgets and their starting styles, the frames its layout
 * gives a 600 x 400 bar, and how its icons follow the fullscreen and play states. Taps on the play
 * button, the seek slider and the other buttons reach either a fake video engine, which logs each
 * command as a string, or a parent that records the taps. Show and hide fades run under a manual
 * clock, so the tests can read the alpha partway through a fade. The tests also cover how the
 * title, logo URL, brightness and volume reach the title label, the logo view, the screen and the
 * audio session. Each test builds its own bar, and the access struct reaches the bar's private
 * handlers.
 */
#include "Player/Views/PlayerControlView.h"

#include "FakeVideoPlayer.h"
#include "IconBundle.h"
#include "Support/ControllerTestSupport.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateComponentsFormatter.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Views/GestureRecognizer.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Platform/UI/Widgets/AudioSession.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Platform/UI/Widgets/Label.h"
#include "Platform/UI/Widgets/ProgressView.h"
#include "Platform/UI/Widgets/Slider.h"
#include "Platform/UI/Widgets/VolumeView.h"
#include "Player/Views/PlayerSlider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ui;
using viewtest::FakeVideoPlayer;
using viewtest::IconBundle;

// The bar's private helpers, for the tests that call them one by one.
struct PlayerControlViewTestAccess {
    // Calls the bar's seek handler with any Control as the sender, in the same way the slider's
    // action would, so a test can seek without dragging the slider.
    static void seekToPlay(PlayerControlView& bar, Control& sender) { bar._seekToPlay(sender); }
    static void updateIcon(PlayerControlView& bar, View& view, const std::string& icon) { bar._updateIcon(view, icon); }
    // Builds a fresh round button around the named icon, outside the bar's own buttons, so that a
    // missing resource can be tried alone.
    static std::shared_ptr<View> makeControlView(PlayerControlView& bar, const std::string& icon)
    {
        return bar._makeControlView(icon);
    }
};

namespace {

using Access = PlayerControlViewTestAccess;

// A parent view that records the taps the bar forwards to it.
class RecordingParent : public View, public PlayerControlView::Parent {
public:
    // The constructor is protected, so instances come only from View::create as shared pointers,
    // which the weak-parent tests need.
    static std::shared_ptr<RecordingParent> make() { return View::create<RecordingParent>(); }

    // Each override appends one tag, so a test can compare the order of the forwarded taps with a
    // plain vector.
    void onFullscreenTap(GestureRecognizer&) override { taps.push_back("fullscreen"); }
    void onSelectAudioTap(GestureRecognizer&) override { taps.push_back("audio"); }
    void onSelectCaptionTap(GestureRecognizer&) override { taps.push_back("caption"); }

    // Holds the forwarded taps in arrival order, one tag per tap.
    std::vector<std::string> taps;

protected:
    RecordingParent() = default;
};

class PlayerControlViewTest : public controllertest::ControllerTest {
protected:
    // A bar 600 x 400 as its own root, laid out.
    std::shared_ptr<PlayerControlView> makeBar()
    {
        // The bar is its own root, so a point converted to the root with nullptr is already in the
        // bar's coordinates. The layout runs here, so every frame is final before a test reads it.
        auto bar = PlayerControlView::make();
        bar->setFrame({0, 0, 600, 400});
        bar->layoutIfNeeded();
        return bar;
    }

    // Gives the view's centre in root coordinates, which is the space TouchInjector taps in.
    static Point centerInRoot(View& view) { return view.convertPoint(view.bounds().center(), nullptr); }

    static std::shared_ptr<Slider> volumeSliderOf(PlayerControlView& bar)
    {
        // The volume view is the bar's last subview and its slider is the volume view's first
        // subview. A null result on either step lets the caller ASSERT and stop the test.
        auto volume = std::dynamic_pointer_cast<VolumeView>(bar.subviews().back());
        if (!volume || volume->subviews().empty())
            return nullptr;
        return std::dynamic_pointer_cast<Slider>(volume->subviews().front());
    }

    // Reads back which icon a button's image view shows. It gives "none" when the image view has
    // no image.
    IconBundle m_icons;
};

} // namespace

TEST_F(PlayerControlViewTest, NewBarHasItsWidgetsInBuildOrderWithTheirStartState)
{
    auto bar = makeBar();

    const std::vector<std::shared_ptr<View>> expected = {
        bar->logoView(),   bar->playButton(),  bar->fullscreenButton(), bar->captionButton(), bar->audioButton(),
        bar->progressBar(), bar->sliderBar(), bar->durationLabel(),    bar->titleLabel(),
    };
    // Ten subviews: the nine named widgets in this exact order, then the volume view, which is why
    // volumeSliderOf reads back().
    ASSERT_EQ(bar->subviews().size(), 10u);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(bar->subviews()[i], expected[i]) << "subview " << i;
    auto volume = std::dynamic_pointer_cast<VolumeView>(bar->subviews()[9]);
    ASSERT_TRUE(volume);
    // The volume view stays in the tree at an alpha of 0.00001 without being hidden, rather than
    // being removed or set to 0.
    EXPECT_DOUBLE_EQ(volume->alpha(), 0.00001);
    EXPECT_FALSE(volume->isHidden());

    EXPECT_EQ(m_icons.iconOf(*bar->playButton()), "player/pause");
    EXPECT_EQ(m_icons.iconOf(*bar->fullscreenButton()), "player/fullscreen");
    EXPECT_EQ(m_icons.iconOf(*bar->captionButton()), "player/caption");
    EXPECT_EQ(m_icons.iconOf(*bar->audioButton()), "player/volume");

    // The two labels start in different optional states: the duration label holds an empty string,
    // while the title label holds no text at all.
    EXPECT_EQ(bar->durationLabel()->text(), std::optional<std::string>(""));
    EXPECT_EQ(bar->titleLabel()->text(), std::nullopt);
    EXPECT_TRUE(bar->progressBar()->isHidden());
    // The progress bar observes the bar's own Progress object, which starts with 0 total units and
    // is not shown yet.
    EXPECT_EQ(bar->progressBar()->observedProgress(), bar->progress());
    EXPECT_EQ(bar->progress()->totalUnitCount(), 0);
    EXPECT_EQ(bar->progressBar()->progressViewStyle(), ProgressViewStyle::bar);
    EXPECT_EQ(bar->progressBar()->progressTintColor(), Color::white());
    EXPECT_EQ(bar->progressBar()->trackTintColor(), Color::white().withAlpha(0.3));
    EXPECT_DOUBLE_EQ(bar->progressBar()->layer()->cornerRadius(), 3);
    EXPECT_EQ(bar->durationLabel()->font(), Font::systemFontOfSize(13));
    EXPECT_EQ(bar->durationLabel()->textColor(), Color::white());
    EXPECT_EQ(bar->titleLabel()->font(), Font::systemFontOfSize(16));
    EXPECT_EQ(bar->titleLabel()->textColor(), Color::white());
    // Non-continuous, so the slider sends its value only when the touch ends;
    // SeeksOnlyWhenTheFingerLeavesTheSlider relies on this.
    EXPECT_FALSE(bar->sliderBar()->isContinuous());
    EXPECT_EQ(bar->sliderBar()->tintColor(), Color::white());
    EXPECT_EQ(bar->logoView()->contentMode(), ContentMode::scaleAspectFit);
    EXPECT_EQ(bar->logoView()->image(), nullptr);

    EXPECT_DOUBLE_EQ(bar->alpha(), 1);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(bar->isControlsVisible());
    EXPECT_FALSE(bar->isFullscreen());
    // Sets both the button side and the icon inset; LaysOutItsWidgetsOnA400PointHighBar traces the
    // frames it gives.
    EXPECT_EQ(bar->iconSize(), 48u);
    EXPECT_FALSE(bar->backgroundColor().has_value());

    // All four buttons share the translucent round style, and each carries exactly one recogniser:
    // the tap that drives it.
    for (const auto& button : {bar->playButton(), bar->fullscreenButton(), bar->captionButton(), bar->audioButton()}) {
        EXPECT_EQ(button->backgroundColor(), Color::fromRGB(0, 0, 0, 0.25));
        EXPECT_DOUBLE_EQ(button->layer()->borderWidth(), 0.5);
        EXPECT_EQ(button->layer()->borderColor(), Color::fromRGB(0, 0, 0, 0.2));
        EXPECT_TRUE(button->clipsToBounds());
        EXPECT_TRUE(button->isUserInteractionEnabled());
        EXPECT_EQ(button->gestureRecognizers().size(), 1u);
    }
}

TEST_F(PlayerControlViewTest, LaysOutItsWidgetsOnA400PointHighBar)
{
    auto bar = makeBar(); // 600 x 400
    // Worked numbers for the rows below. The progress bar is 600 x 0.9 = 540 wide at x 30, and its
    // bottom is at 340, so it sits at y 336. The slider is centred on the progress bar's middle at
    // 338 and is 31 high, so it sits at 322.5. The play button is centred: 300 - 24 and 200 - 24.
    // Fullscreen ends at 570. Caption and audio each step left by 48 + 10. The volume view is 150
    // wide and centred: (600 - 150) / 2 = 225.
    struct Case {
        const char* name;
        std::shared_ptr<View> view;
        Rect frame;
    };
    // The bottom row is 90% of 600 wide, centred, its progress bar ending at 400 x 0.85; the
    // button row starts 24 points down and ends at the progress bar's right edge.
    const Case cases[] = {
        {"progress bar", bar->progressBar(), {30, 336, 540, 4}},
        {"slider", bar->sliderBar(), {30, 338 - 15.5, 540, 31}},
        {"play", bar->playButton(), {276, 176, 48, 48}},
        {"fullscreen", bar->fullscreenButton(), {522, 24, 48, 48}},
        {"caption", bar->captionButton(), {464, 24, 48, 48}},
        {"audio", bar->audioButton(), {406, 24, 48, 48}},
        {"volume view", bar->subviews().back(), {225, 0, 150, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.view->frame(), c.frame);
    }
    EXPECT_DOUBLE_EQ(bar->progressBar()->frame().maxY(), 340);

    // The labels keep their own sizes: the duration's right end 2 in from the slider's, its
    // bottom 12 above the slider; the title on the progress bar's left, level with it.
    const Rect duration = bar->durationLabel()->frame();
    // 570 - 2 = 568: the slider's right end minus the inset.
    EXPECT_DOUBLE_EQ(duration.maxX(), 568);
    // 322.5 is the slider's top, so the label's bottom is at 310.5.
    EXPECT_DOUBLE_EQ(duration.maxY(), 322.5 - 12);
    EXPECT_DOUBLE_EQ(bar->titleLabel()->frame().minX(), 30);
    EXPECT_DOUBLE_EQ(bar->titleLabel()->frame().maxY(), 322.5 - 12);

    const Rect logo = bar->logoView()->frame();
    EXPECT_DOUBLE_EQ(logo.minX(), 30);
    EXPECT_DOUBLE_EQ(logo.minY(), 24);
    EXPECT_DOUBLE_EQ(logo.height(), 48);
    // The logo is only capped here, at a fifth of 600 = 120, since with no image its width comes
    // from its own content.
    EXPECT_LE(logo.width(), 120);

    for (const auto& button : {bar->playButton(), bar->fullscreenButton(), bar->captionButton(), bar->audioButton()}) {
        // The corner radius is half the 48-point side, and the icon takes the middle half of the
        // button: 12 in, 24 square.
        EXPECT_DOUBLE_EQ(button->layer()->cornerRadius(), 24);
        EXPECT_EQ(button->subviews().front()->frame(), Rect(12, 12, 24, 24));
    }
}

TEST_F(PlayerControlViewTest, TimeFormatterPadsEveryUnitWithHoursAlwaysShown)
{
    auto bar = makeBar();
    // The bar builds the formatter once and returns the same shared instance on later calls.
    auto formatter = bar->timeFormatter();
    EXPECT_EQ(bar->timeFormatter(), formatter) << "made once";
    struct Case {
        double seconds;
        const char* text;
    };
    // Every unit is padded to two digits except the hours, and the hours are shown even at zero:
    // 65 s is "0:01:05" and 36005 s is 10 h 0 m 5 s, "10:00:05".
    for (const Case& c : {Case{0, "0:00:00"}, Case{65, "0:01:05"}, Case{596, "0:09:56"}, Case{36005, "10:00:05"}})
        EXPECT_EQ(formatter->stringFromTimeInterval(c.seconds), std::optional<std::string>(c.text)) << c.seconds;
}

TEST_F(PlayerControlViewTest, WideLogoIsCappedAtAFifthOfTheBar)
{
    auto bar = makeBar();
    // At a height of 48, aspect fit would make the logo 480 wide. The cap of 600 / 5 = 120 wins
    // and the height stays 48.
    bar->logoView()->setImage(Image::make(400, 40)); // intrinsically 400 x 40
    bar->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(bar->logoView()->frame().width(), 120);
    EXPECT_DOUBLE_EQ(bar->logoView()->frame().height(), 48);
}

TEST_F(PlayerControlViewTest, IconSizeResizesTheButtonsAndReadsTheTopInsetAfresh)
{
    // On screen under a 47-point top inset; the first layout ran off screen and used 24.
    auto root = View::make({0, 0, 600, 400});
    // The 47-point inset applies only once the bar is inside this root. The first layout uses 24
    // for the button row's top.
    root->setSafeAreaInsets({47, 0, 0, 0});
    auto bar = PlayerControlView::make();
    bar->setFrame(root->bounds());
    root->addSubview(bar);
    root->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(bar->fullscreenButton()->frame().minY(), 24);

    // A new icon size triggers a fresh layout, which reads the safe-area inset again.
    bar->setIconSize(47);
    root->layoutIfNeeded();

    EXPECT_EQ(bar->iconSize(), 47u);
    EXPECT_DOUBLE_EQ(bar->fullscreenButton()->frame().minY(), 47);
    for (const auto& button : {bar->playButton(), bar->fullscreenButton(), bar->captionButton(), bar->audioButton()}) {
        EXPECT_EQ(button->frame().size, Size(47, 47));
        // The radius is 23, not 23.5: here half of 47 comes out as a whole number. The icon is
        // half the button (23.5) at a quarter in (11.75).
        EXPECT_DOUBLE_EQ(button->layer()->cornerRadius(), 23);
        EXPECT_EQ(button->subviews().front()->frame(), Rect(11.75, 11.75, 23.5, 23.5));
    }
    // The play button stays centred for any size: 300 - 47 / 2 and 200 - 47 / 2.
    EXPECT_EQ(bar->playButton()->frame().origin, Point(300 - 23.5, 200 - 23.5));
    // The 10-point gap between buttons does not change with their size.
    EXPECT_DOUBLE_EQ(bar->captionButton()->frame().maxX(), bar->fullscreenButton()->frame().minX() - 10);
}

TEST_F(PlayerControlViewTest, IconsFollowTheFullscreenAndPlayStates)
{
    auto bar = makeBar();
    struct Step {
        const char* name;
        std::function<void()> act;
        View* button;
        const char* icon;
    };
    // Setting fullscreen on twice keeps the exit icon. The play button shows "play" when not
    // playing and "pause" when playing.
    const Step steps[] = {
        {"fullscreen on", [&] { bar->setIsFullscreen(true); }, bar->fullscreenButton().get(), "player/fullscreen_exit"},
        {"fullscreen on again", [&] { bar->setIsFullscreen(true); }, bar->fullscreenButton().get(), "player/fullscreen_exit"},
        {"fullscreen off", [&] { bar->setIsFullscreen(false); }, bar->fullscreenButton().get(), "player/fullscreen"},
        {"not playing", [&] { bar->updatePlayState(false); }, bar->playButton().get(), "player/play"},
        {"playing", [&] { bar->updatePlayState(true); }, bar->playButton().get(), "player/pause"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(m_icons.iconOf(*step.button), step.icon);
    }
}

// A view whose only subview is no ImageView keeps that subview untouched. The second call, on a
// view with no subviews at all, must simply return.
TEST_F(PlayerControlViewTest, IconChangeOnAViewWithoutAnImageViewDoesNothing)
{
    auto bar = makeBar();
    auto plain = View::make();
    auto inner = View::make();
    plain->addSubview(inner);
    Access::updateIcon(*bar, *plain, "player/play");
    ASSERT_EQ(plain->subviews().size(), 1u);
    EXPECT_EQ(plain->subviews().front(), inner);
    Access::updateIcon(*bar, *View::make(), "player/play"); // no subviews at all
}

TEST_F(PlayerControlViewTest, MissingIconResourceLeavesTheRoundButtonWithoutAnIcon)
{
    auto bar = makeBar();
    // An icon name with no resource still gives a button with its image view and its round style;
    // only the image is missing.
    auto button = Access::makeControlView(*bar, "player/no_such_icon");
    ASSERT_EQ(button->subviews().size(), 1u);
    EXPECT_EQ(m_icons.iconOf(*button), "none");
    EXPECT_EQ(button->backgroundColor(), Color::fromRGB(0, 0, 0, 0.25));
}

TEST_F(PlayerControlViewTest, PlayTapTakesItsIconAndCommandFromOneReading)
{
    struct Case {
        const char* name;
        bool playing, atEnd;
        const char* icon;
        std::vector<std::string> calls;
    };
    // The icon and the command depend on whether playback is at its end and whether it is playing.
    // At the end, the command is always a seek to 0 followed by a resume, even when the player
    // still reports playing.
    const Case cases[] = {
        {"playing", true, false, "player/play", {"pause"}},
        {"paused", false, false, "player/pause", {"resume"}},
        // A resume alone leaves an ended file where it is: it plays again from its start.
        {"at the end", false, true, "player/pause", {"seek 0", "resume"}},
        {"at the end, still reported playing", true, true, "player/pause", {"seek 0", "resume"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh bar and engine, and updatePlayState sets the icon to match the
        // engine before the tap.
        auto bar = makeBar();
        auto player = FakeVideoPlayer::make();
        player->setPlaying(c.playing);
        player->setAtEnd(c.atEnd);
        bar->setPlayer(player);
        bar->updatePlayState(c.playing);

        TouchInjector(bar).tap(centerInRoot(*bar->playButton()));

        EXPECT_EQ(m_icons.iconOf(*bar->playButton()), c.icon);
        // The fake engine logs its commands in call order, such as "seek 0" then "resume".
        EXPECT_EQ(player->calls(), c.calls);
    }
}

TEST_F(PlayerControlViewTest, PlayTapWithoutAnEngineShowsPauseAndSendsNothing)
{
    auto bar = makeBar();
    // With no engine set, the tap still runs; the icon afterwards is "pause" and there is no
    // engine to command.
    bar->updatePlayState(true);
    TouchInjector(bar).tap(centerInRoot(*bar->playButton()));
    EXPECT_EQ(m_icons.iconOf(*bar->playButton()), "player/pause");
}

TEST_F(PlayerControlViewTest, ButtonTapsAreForwardedToAParentThatTakesThem)
{
    auto bar = makeBar();
    auto parent = RecordingParent::make();
    bar->setParentView(parent);
    auto player = FakeVideoPlayer::make();
    bar->setPlayer(player);

    TouchInjector touches(bar);
    touches.tap(centerInRoot(*bar->fullscreenButton()));
    touches.tap(centerInRoot(*bar->audioButton()));
    touches.tap(centerInRoot(*bar->captionButton()));

    // The three taps reach the parent in tap order.
    EXPECT_EQ(parent->taps, (std::vector<std::string>{"fullscreen", "audio", "caption"}));
    // These buttons never command the engine; only the parent hears of them.
    EXPECT_TRUE(player->calls().empty());

    // A parent of another kind, or one that is gone, receives nothing.
    bar->setParentView(View::make());
    // A plain View is no PlayerControlView::Parent, so this tap is dropped.
    touches.tap(centerInRoot(*bar->fullscreenButton()));
    {
        // This parent is destroyed when the block ends, leaving the bar's link to it empty.
        auto gone = RecordingParent::make();
        bar->setParentView(gone);
    }
    touches.tap(centerInRoot(*bar->captionButton()));
    // Still 3: neither the plain view nor the destroyed parent added a tap.
    EXPECT_EQ(parent->taps.size(), 3u);
    // Once the parent it pointed to is gone, the bar reports no parent view.
    EXPECT_EQ(bar->parentView(), nullptr);
}

TEST_F(PlayerControlViewTest, BarHoldsItsParentWeakly)
{
    auto bar = makeBar();
    std::weak_ptr<RecordingParent> weak;
    {
        auto parent = RecordingParent::make();
        weak = parent;
        bar->setParentView(parent);
    }
    // Only the bar referred to the parent; since the parent expired, the bar did not keep it
    // alive.
    EXPECT_TRUE(weak.expired());
}

TEST_F(PlayerControlViewTest, SeekSendsTheSliderValueInWholeSeconds)
{
    auto bar = makeBar();
    auto player = FakeVideoPlayer::make();
    bar->setPlayer(player);
    auto slider = bar->sliderBar();
    slider->setMaximumValue(100);

    struct Case {
        float value;
        const char* call;
    };
    // The seek sends the value truncated to whole seconds: 12.9 becomes 12 and 0.4 becomes 0; the
    // maximum of 100 passes through.
    const Case cases[] = {{12.9f, "seek 12"}, {0.4f, "seek 0"}, {0, "seek 0"}, {100, "seek 100"}};
    for (const Case& c : cases) {
        slider->setValue(c.value);
        Access::seekToPlay(*bar, *slider);
        // takeCalls returns the log and empties it, so each case sees only its own seek.
        EXPECT_EQ(player->takeCalls(), std::vector<std::string>{c.call}) << c.value;
    }

    // Below zero is the start.
    slider->setMinimumValue(-10);
    // -3.5 is within the lowered minimum but is sent as 0.
    slider->setValue(-3.5f);
    Access::seekToPlay(*bar, *slider);
    EXPECT_EQ(player->takeCalls(), std::vector<std::string>{"seek 0"});

    // A sender that is no slider is ignored.
    Access::seekToPlay(*bar, *Control::make());
    // calls() only reads the log, and it is still empty after takeCalls cleared it.
    EXPECT_TRUE(player->calls().empty());
}

TEST_F(PlayerControlViewTest, SeeksOnlyWhenTheFingerLeavesTheSlider)
{
    auto bar = makeBar();
    auto player = FakeVideoPlayer::make();
    bar->setPlayer(player);
    auto slider = bar->sliderBar();
    slider->setMaximumValue(100);

    // The track rectangle and the thumb centre at value 0 are both in root coordinates, because
    // that is the space the touches use.
    const Rect track = slider->convertRect(slider->trackRectForBounds(slider->bounds()), nullptr);
    const Point thumb = slider->convertPoint(
        slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()), 0).center(), nullptr);
    // 40 points past the track's right end, so the drag pins the value at the maximum of 100.
    const Point end{track.maxX() + 40, thumb.y};

    TouchInjector touches(bar);
    touches.began(1, thumb);
    for (int step = 1; step <= 5; ++step)
        touches.moved(1, {thumb.x + (end.x - thumb.x) * step / 5, thumb.y});
    // The value has reached 100, but the non-continuous slider has sent no action yet.
    EXPECT_FLOAT_EQ(slider->value(), 100);
    EXPECT_TRUE(player->calls().empty()) << "moving the thumb seeks nowhere";

    touches.ended(1);
    // Lifting the finger sends exactly one seek, at the final value.
    EXPECT_EQ(player->takeCalls(), std::vector<std::string>{"seek 100"});

    // A cancelled drag seeks nowhere either.
    touches.began(2, {track.maxX() - 10, thumb.y});
    touches.moved(2, {track.minX() + 100, thumb.y});
    // The touch is cancelled instead of lifted, and no seek goes out.
    touches.cancelled(2);
    EXPECT_TRUE(player->calls().empty());
}

TEST_F(PlayerControlViewTest, SeekAfterTheEngineIsTakenAwayReachesNoEngine)
{
    auto bar = makeBar();
    auto player = FakeVideoPlayer::make();
    bar->setPlayer(player);
    bar->sliderBar()->setMaximumValue(100);
    bar->sliderBar()->setValue(40);
    Access::seekToPlay(*bar, *bar->sliderBar());
    EXPECT_EQ(player->takeCalls(), std::vector<std::string>{"seek 40"});

    // Clearing the engine drops the bar's reference to it, so the next seek goes nowhere.
    bar->setPlayer(nullptr);
    bar->sliderBar()->setValue(60);
    Access::seekToPlay(*bar, *bar->sliderBar()); // nothing to reach, nothing breaks
    EXPECT_TRUE(player->calls().empty()) << "the former engine is not kept";
}

TEST_F(PlayerControlViewTest, FadesEndInTheStateOfTheLastCall)
{
    // Time moves only when advance is called, so the test decides exactly how far each fade has
    // gone.
    dispatch::ScopedManualClock clock;
    // Half a second, then a little more, so that a whole fade and its completion have both run.
    auto settle = [&] {
        clock.advance(0.5);
        clock.advance(0.01);
    };

    // As the player view leaves it: transparent, marked invisible, not hidden.
    auto bar = makeBar();
    // The bar is made transparent and marked not visible, but it is not hidden.
    bar->setAlpha(0);
    bar->setIsControlsVisible(false);

    bar->showControls();
    EXPECT_TRUE(bar->isControlsVisible());
    EXPECT_FALSE(bar->isHidden());
    settle();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_DOUBLE_EQ(bar->presentationAlpha(), 1);

    bar->hideControls();
    EXPECT_FALSE(bar->isControlsVisible());
    // Hiding sets the visible flag at once, but the view is hidden only when the fade's completion
    // runs.
    EXPECT_FALSE(bar->isHidden()) << "hidden only when the fade has ended";
    clock.advance(0.25);
    EXPECT_GT(bar->presentationAlpha(), 0);
    EXPECT_LT(bar->presentationAlpha(), 1);
    settle();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_DOUBLE_EQ(bar->alpha(), 0);

    // After a finished hide: not hidden from the start, and the alpha rises from 0 to 1.
    bar->showControls();
    EXPECT_FALSE(bar->isHidden());
    // After a finished hide, a show starts from an alpha of 0 and ends at 1.
    EXPECT_DOUBLE_EQ(bar->presentationAlpha(), 0);
    clock.advance(0.25);
    const double halfway = bar->presentationAlpha();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    settle();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_DOUBLE_EQ(bar->presentationAlpha(), 1);

    // A fade cut short by the other call, 0.2 s in: the last call decides at once, and the
    // completion it overtook changes nothing. The bar stays unhidden, and its play button
    // takes touches, for the whole of the last fade; only a hide hides it, at its own end.
    struct Case {
        const char* name;
        std::vector<bool> calls; // true: showControls, false: hideControls
    };
    const Case cases[] = {
        {"hide then show", {false, true}},
        {"show then hide", {true, false}},
        {"hide, show, hide", {false, true, false}},
        {"show, hide, show", {true, false, true}},
    };
    const Point play = centerInRoot(*bar->playButton());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // First the opposite of the case's first call, then a settle, so that the first call is a
        // real change of state.
        if (c.calls.front())
            bar->hideControls();
        else
            bar->showControls();
        settle();
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            // 0.2 s between calls, so each later call overtakes a fade that is still running.
            if (i > 0)
                clock.advance(0.2);
            if (c.calls[i])
                bar->showControls();
            else
                bar->hideControls();
        }
        const bool shown = c.calls.back();
        EXPECT_EQ(bar->isControlsVisible(), shown);
        // The starting point is the alpha at the moment of the last call; each step must move
        // further toward that call's target.
        double last = bar->presentationAlpha();
        // Four steps of 0.1 s make 0.4 s, which stays inside the last fade, so the alpha stays
        // strictly between 0 and 1.
        for (int step = 1; step < 5; ++step) {
            clock.advance(0.1);
            SCOPED_TRACE(step * 0.1);
            EXPECT_FALSE(bar->isHidden());
            const double alpha = bar->presentationAlpha();
            EXPECT_GT(alpha, 0);
            EXPECT_LT(alpha, 1);
            EXPECT_TRUE(shown ? alpha > last : alpha < last) << "moves toward the last call's alpha";
            last = alpha;
            // While a show is fading in, a hit test reaches the play button. While a hide is
            // fading out, it does not, although the bar is not hidden.
            EXPECT_EQ(bar->hitTest(play) == bar->playButton(), shown);
        }
        // A further 0.51 s finishes the last fade, and only its own completion decides whether the
        // bar is hidden.
        settle();
        EXPECT_EQ(bar->isHidden(), !shown);
        EXPECT_DOUBLE_EQ(bar->alpha(), shown ? 1 : 0);
        EXPECT_DOUBLE_EQ(bar->presentationAlpha(), shown ? 1 : 0);
        EXPECT_EQ(bar->isControlsVisible(), shown);
    }
}

TEST_F(PlayerControlViewTest, TitleIsShownInTheTitleLabel)
{
    auto bar = makeBar();
    bar->setTitle("Big Buck Bunny");
    EXPECT_EQ(bar->titleLabel()->text(), std::optional<std::string>("Big Buck Bunny"));
    bar->titleLabel()->setText("written by the player view");
    // The label was changed directly, so setting the same title again must still write it back.
    bar->setTitle("Big Buck Bunny"); // the same value is shown again
    EXPECT_EQ(bar->titleLabel()->text(), std::optional<std::string>("Big Buck Bunny"));
    bar->setTitle(std::nullopt);
    EXPECT_EQ(bar->titleLabel()->text(), std::nullopt);
}

TEST_F(PlayerControlViewTest, LogoIsLoadedFromItsURL)
{
    auto bar = makeBar();
    // The PNG is written under the icon bundle's root directory, so the file URL points to a real
    // image.
    const auto file = m_icons.root() / "logo.png";
    ASSERT_TRUE(Image::make(60, 20)->writePNG(file.string()));

    bar->setLogo("file://" + file.string());
    // The load is asynchronous: the main run loop turns until the image arrives, up to the limit
    // of 10.
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return bar->logoView()->image() != nullptr; }, 10));
    EXPECT_EQ(bar->logoView()->image()->pixelWidth(), 60);

    struct Case {
        const char* name;
        std::optional<std::string> logo;
    };
    for (const Case& c : {Case{"not a URL", "not a url at all"}, Case{"none", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        bar->logoView()->setImage(Image::make(5, 5));
        bar->setLogo(c.logo);
        // A string that is not a URL, or no logo at all, clears the image at once.
        EXPECT_EQ(bar->logoView()->image(), nullptr);
        // Waits until the loader has no requests left and drains the main queue, so that no late
        // load can set an image after the check.
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil(
            [] { return imageloader::ImageLoader::shared().pendingRequests() == 0; }, 10));
        dispatch::RunLoop::main().drain();
        EXPECT_EQ(bar->logoView()->image(), nullptr);
    }
}

TEST_F(PlayerControlViewTest, BrightnessValueDrivesTheScreen)
{
    Screen::main().setBrightness(0.3);
    auto bar = makeBar();
    // The bar reads the screen's brightness when it is built, and it does not change that
    // brightness.
    EXPECT_DOUBLE_EQ(bar->brightnessValue(), 0.3);
    EXPECT_DOUBLE_EQ(Screen::main().brightness(), 0.3);

    bar->setBrightnessValue(0.8);
    EXPECT_DOUBLE_EQ(Screen::main().brightness(), 0.8);

    // The screen changed elsewhere and the bar's value is still 0.8, yet setting 0.8 again writes
    // it to the screen.
    Screen::main().setBrightness(0.1); // changed elsewhere; the same value is written again
    bar->setBrightnessValue(0.8);
    EXPECT_DOUBLE_EQ(Screen::main().brightness(), 0.8);
}

TEST_F(PlayerControlViewTest, VolumeValueDrivesTheSystemVolumeOnEverySet)
{
    AudioSession::shared().setOutputVolume(0.3f);
    auto bar = makeBar();
    auto slider = volumeSliderOf(*bar);
    ASSERT_TRUE(slider);
    // The bar's value is a double read from the float volume, hence the cast of 0.3f.
    EXPECT_DOUBLE_EQ(bar->volumeValue(), static_cast<double>(0.3f));
    EXPECT_DOUBLE_EQ(bar->defaultVolumeValue(), static_cast<double>(0.3f));

    bar->setVolumeValue(0.8);
    EXPECT_FLOAT_EQ(slider->value(), 0.8f);
    EXPECT_FLOAT_EQ(AudioSession::shared().outputVolume(), 0.8f);

    // The hardware buttons move the volume; the same value set again takes it back.
    AudioSession::shared().setOutputVolume(0.2f);
    // The hardware volume is now 0.2 while the bar still holds 0.8, yet setting 0.8 again pushes
    // it back to the session.
    bar->setVolumeValue(0.8);
    EXPECT_FLOAT_EQ(AudioSession::shared().outputVolume(), 0.8f);
    // defaultVolumeValue follows the last set value, not only the value read at build time.
    EXPECT_FLOAT_EQ(static_cast<float>(bar->defaultVolumeValue()), 0.8f);
}

TEST_F(PlayerControlViewTest, VolumeSetOffTheMainThreadArrivesOnIt)
{
    auto bar = makeBar();
    auto slider = volumeSliderOf(*bar);
    ASSERT_TRUE(slider);
    // The set runs on a second thread, which is joined before any check.
    std::thread([&] { bar->setVolumeValue(0.7); }).join();
    // The slider keeps the session's default volume until the main queue runs the queued update.
    EXPECT_FLOAT_EQ(slider->value(), AudioSession::defaultOutputVolume) << "not before the main queue runs";
    ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return slider->value() == 0.7f; }, 10));
    EXPECT_FLOAT_EQ(AudioSession::shared().outputVolume(), 0.7f);
}

TEST_F(PlayerControlViewTest, VolumeFindsTheSliderByEitherRoad)
{
    struct Case {
        const char* name;
        bool answersVolumeSlider;
        bool hasSlider;
    };
    const Case cases[] = {
        {"first subview", false, true},
        {"volumeSlider", true, true},
        {"no slider", false, false},
        {"answers without a slider", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A clean platform for each case, so that the VolumeView switches and the volume set by
        // the previous case do not carry over.
        resetPlatform();
        VolumeView::setAnswersVolumeSlider(c.answersVolumeSlider);
        VolumeView::setHasVolumeSlider(c.hasSlider);
        AudioSession::shared().setOutputVolume(0.4f);

        auto bar = makeBar();
        // The volume is read correctly whichever way the slider is found, and also when there is
        // no slider.
        EXPECT_FLOAT_EQ(static_cast<float>(bar->volumeValue()), 0.4f);

        bar->setVolumeValue(0.9);
        // With no slider to move, the set changes neither the system volume nor
        // defaultVolumeValue, and both stay at 0.4.
        EXPECT_FLOAT_EQ(AudioSession::shared().outputVolume(), c.hasSlider ? 0.9f : 0.4f);
        EXPECT_FLOAT_EQ(static_cast<float>(bar->defaultVolumeValue()), c.hasSlider ? 0.9f : 0.4f);
    }
}

TEST_F(PlayerControlViewTest, ObserversEndWithTheBar)
{
    std::weak_ptr<PlayerControlView> weak;
    {
        auto bar = makeBar();
        weak = bar;
        bar->setPlayer(FakeVideoPlayer::make());
        // The play tap with an engine set runs the bar's tap path before the bar is released.
        TouchInjector(bar).tap(centerInRoot(*bar->playButton()));
    }
    // The last shared pointer died with the block, so nothing the tap set up keeps the bar alive.
    EXPECT_TRUE(weak.expired());
    // Runs any main-queue work left queued after the bar is gone; it must not reach the destroyed
    // bar.
    dispatch::RunLoop::main().drain();
}
