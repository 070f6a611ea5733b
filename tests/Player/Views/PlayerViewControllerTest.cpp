// The fullscreen toggle of PlayerView and the controller that shows the layers meanwhile.
#include "Player/Views/PlayerViewController.h"

#include "FakeVideoPlayer.h"
#include "Support/ControllerTestSupport.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Controllers/Device.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Player/Views/PlayerContentView.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerEventView.h"
#include "Player/Views/PlayerSlider.h"
#include "Player/Views/PlayerView.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using controllertest::ControllerTest;
using ui::Point;
using ui::Rect;
using viewtest::FakeVideoPlayer;

namespace {

// One installed constraint, by identity of its views.
using Line = std::tuple<const ui::View*, layout::Attribute, layout::Relation, layout::ViewConstraint::Target,
                        const ui::View*, layout::Attribute, double, double, double>;

// Flattens each constraint into comparable fields, so lists taken before and after the fullscreen
// round trip compare with ==; the comparison also depends on the order constraintsOf returns.
std::vector<Line> constraintLines(const ui::View& view)
{
    std::vector<Line> lines;
    for (const auto& c : layout::constraintsOf(view))
        lines.emplace_back(c->view().get(), c->attribute(), c->relation(), c->target(), c->secondView().get(),
                           c->secondAttribute(), c->multiplier(), c->constant(), c->priority().value);
    return lines;
}

// A 300 x 200 player in the view of a window's root controller.
class PlayerViewControllerTest : public ControllerTest {
protected:
    PlayerViewControllerTest()
    {
        root->view()->addSubview(view);
        // The frame is set after the view joins the root's view; layoutIfNeeded then settles the
        // layers at 300 x 200.
        view->setFrame({10, 40, 300, 200});
        window->layoutIfNeeded();
        // Drops the engine calls made during set-up, so later counts see only the test's own.
        engine->takeCalls();
    }

    std::vector<std::shared_ptr<ui::View>> layers()
    {
        // Back-to-front order, which the tests expect both in the player view and in the
        // controller's view.
        return {view->contentView(), view->controlView(), view->eventsView()};
    }
    std::shared_ptr<PlayerViewController> presented()
    {
        return std::dynamic_pointer_cast<PlayerViewController>(root->presentedViewController());
    }
    void tap(Point at)
    {
        touches.tap(at);
        window->layoutIfNeeded();
    }
    void tapFullscreenButton()
    {
        auto button = view->controlView()->fullscreenButton();
        const Point at = button->convertRect(button->bounds(), nullptr).center();
        // Checks that the button really gets the touch, so a hidden bar or a covering view fails
        // here instead of the tap going elsewhere.
        ASSERT_EQ(window->hitTest(at), button);
        tap(at);
    }
    void settle()
    {
        clock.advance(1); // past the fades and the transition
        window->layoutIfNeeded();
    }

    // With a manual clock, animations advance only when settle() moves it.
    dispatch::ScopedManualClock clock;
    std::shared_ptr<FakeVideoPlayer> engine = FakeVideoPlayer::make();
    std::shared_ptr<ui::ViewController> root = ui::ViewController::make();
    std::shared_ptr<ui::Window> window = showWindow(root);
    std::shared_ptr<PlayerView> view = PlayerView::make(engine);
    ui::TouchInjector touches{window};
};

} // namespace

TEST_F(PlayerViewControllerTest, AnswersForFullscreen)
{
    auto controller = PlayerViewController::make();
    EXPECT_TRUE(controller->prefersStatusBarHidden());
    EXPECT_TRUE(controller->prefersHomeIndicatorAutoHidden());
    EXPECT_TRUE(controller->shouldAutorotate());
    EXPECT_EQ(static_cast<unsigned>(controller->supportedInterfaceOrientations()), 24u);
    // The status bar appearance is captured only once the view is loaded.
    EXPECT_FALSE(controller->modalPresentationCapturesStatusBarAppearance());
    controller->loadViewIfNeeded();
    EXPECT_TRUE(controller->modalPresentationCapturesStatusBarAppearance());
}

TEST_F(PlayerViewControllerTest, FullscreenRoundTripMovesTheLayersAndRestoresTheirConstraints)
{
    std::vector<std::vector<Line>> constraintsBefore;
    std::vector<Rect> framesBefore;
    for (const auto& layer : layers()) {
        constraintsBefore.push_back(constraintLines(*layer));
        framesBefore.push_back(layer->frame());
        EXPECT_EQ(layer->frame(), (Rect{0, 0, 300, 200}));
    }
    tap({40, 100}); // shows the bar, whose buttons then take touches
    settle();

    tapFullscreenButton();
    auto controller = presented();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->modalPresentationStyle(), ui::ModalPresentationStyle::fullScreen);
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden()) << "hidden as the presentation begins";
    EXPECT_TRUE(view->isFullscreen());
    EXPECT_TRUE(view->controlView()->isFullscreen());
    // Entering fullscreen sends one keepaspect command and leaving sends another, hence the count
    // of 2 after the exit.
    EXPECT_EQ(engine->count("keepaspect"), 1u);
    // The layers move to the controller while the emptied player view stays in its superview,
    // ready to take them back.
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_EQ(view->superview(), root->view()) << "the view itself stays";
    EXPECT_EQ(controller->view()->subviews(), layers()) << "back to front: content, bar, gesture layer";
    EXPECT_EQ(controller->contentView(), view->contentView());
    EXPECT_EQ(controller->controlView(), view->controlView());
    EXPECT_EQ(controller->eventsView(), view->eventsView());
    settle();

    // Landscape only, with the home indicator hidden: the window turns from the portrait device,
    // follows it between the landscapes and stays landscape when it stands up again.
    EXPECT_TRUE(ui::maskContains(ui::InterfaceOrientationMask::landscape, window->interfaceOrientation()));
    EXPECT_TRUE(window->isHomeIndicatorAutoHidden());
    // Only the second turn is checked, because the first may already match the orientation chosen
    // on presentation.
    for (auto turn : {ui::DeviceOrientation::landscapeLeft, ui::DeviceOrientation::landscapeRight}) {
        const auto before = window->interfaceOrientation();
        ui::Device::current().setOrientation(turn);
        if (turn == ui::DeviceOrientation::landscapeRight) {
            EXPECT_NE(window->interfaceOrientation(), before) << "follows the device within landscape";
        }
    }
    const auto turned = window->interfaceOrientation();
    ui::Device::current().setOrientation(ui::DeviceOrientation::portrait);
    EXPECT_EQ(window->interfaceOrientation(), turned) << "never portrait";
    settle();

    // The gesture layer leaves 100-point bands free at the top and the bottom.
    const Rect bounds = controller->view()->bounds();
    EXPECT_EQ(view->contentView()->frame(), bounds);
    EXPECT_EQ(view->controlView()->frame(), bounds);
    EXPECT_EQ(view->eventsView()->frame(), (Rect{0, 100, bounds.size.width, bounds.size.height - 200}));
    auto screenPoint = [&](double x, double y) { return controller->view()->convertPoint({x, y}, nullptr); };
    // These baselines show that touches in the bands reach no gesture handler.
    const bool visible = view->controlView()->isControlsVisible();
    const double volume = view->controlView()->volumeValue();
    tap(screenPoint(bounds.size.width * 0.3, 50));
    tap(screenPoint(bounds.size.width * 0.3, bounds.size.height - 50));
    EXPECT_EQ(view->controlView()->isControlsVisible(), visible) << "taps in the bands miss the gesture layer";
    // An upward pan from y 95 to 5 near the right edge stays wholly inside the top band.
    touches.drag(screenPoint(bounds.size.width * 0.9, 95), screenPoint(bounds.size.width * 0.9, 5), 4, 0, 1.0 / 32);
    EXPECT_EQ(view->controlView()->volumeValue(), volume) << "a pan in the band changes no level";
    tap(screenPoint(bounds.size.width * 0.3, bounds.size.height / 2));
    EXPECT_NE(view->controlView()->isControlsVisible(), visible) << "a tap between the bands toggles the bar";
    // If the toggle hid the bar, another tap brings it back so that the slider can be reached.
    if (!view->controlView()->isControlsVisible()) {
        tap(screenPoint(bounds.size.width * 0.3, bounds.size.height / 2));
        settle();
    }

    // The seek slider lies in the bottom band, where the bar takes its touches itself.
    auto slider = view->controlView()->sliderBar();
    // A 0..100 range makes a drag past the track end seek to 100.
    slider->setMaximumValue(100);
    const Rect track = slider->convertRect(slider->trackRectForBounds(slider->bounds()), nullptr);
    const Point thumb = slider->convertPoint(
        slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()), 0).center(), nullptr);
    // The thumb lies below the bottom edge of the gesture layer, so the hit goes to the slider.
    EXPECT_GT(thumb.y, screenPoint(0, bounds.size.height - PlayerViewController::eventsInset).y);
    EXPECT_EQ(window->hitTest(thumb), slider);
    touches.drag(thumb, {track.maxX() + 40, thumb.y}, 4, 0, 1.0 / 32);
    EXPECT_EQ(engine->count("seek 100"), 1u);

    // Only a weak reference remains in the test, so its expiry below shows that the dismissal
    // freed the controller.
    std::weak_ptr<PlayerViewController> weakController = controller;
    controller.reset();
    tapFullscreenButton();
    EXPECT_FALSE(ui::Application::shared().isStatusBarHidden()) << "shown as the dismissal begins";
    EXPECT_EQ(view->subviews(), layers()) << "back before the dismissal ends";
    EXPECT_FALSE(view->isFullscreen());
    EXPECT_FALSE(view->controlView()->isFullscreen());
    EXPECT_EQ(engine->count("keepaspect"), 2u);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(weakController.expired()) << "nothing keeps the dismissed controller";

    const auto now = layers();
    for (std::size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(i);
        // Constraints and frames must match what they were before entering, field by field.
        EXPECT_EQ(constraintLines(*now[i]), constraintsBefore[i]);
        EXPECT_EQ(now[i]->frame(), framesBefore[i]);
    }
    EXPECT_EQ(window->interfaceOrientation(), ui::InterfaceOrientation::portrait) << "with the device";
    EXPECT_FALSE(window->isHomeIndicatorAutoHidden());
    EXPECT_EQ(engine->takeCalls(), (std::vector<std::string>{"keepaspect", "seek 100", "keepaspect"}))
        << "the engine is neither stopped nor told to quit";

    // A second entry presents a fresh controller (the first one is gone) with the same answers.
    tapFullscreenButton();
    auto second = presented();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->view()->subviews(), layers());
    EXPECT_TRUE(ui::Application::shared().isStatusBarHidden());
    EXPECT_TRUE(window->isHomeIndicatorAutoHidden());
    EXPECT_TRUE(ui::maskContains(ui::InterfaceOrientationMask::landscape, window->interfaceOrientation()));
    settle();
    // The test's reference is dropped before leaving again, as it was for the first controller.
    second.reset();
    tapFullscreenButton();
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(view->subviews(), layers());
}
