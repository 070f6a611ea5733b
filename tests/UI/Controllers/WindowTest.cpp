/*
 * Tests the window together with view controllers: showing a root with makeKeyAndVisible, swapping
 * the root while visible, routing taps to the topmost presented view, and turning the interface
 * when a landscape-only controller is presented full screen. ProbeView counts layout passes and
 * began touches, and ProbeController installs one as its view so tests can read those counts.
 * Callback order is read from the fixture journal, and a solver set through
 * View::setConstraintSolver is put back by a scope object when its test returns.
 */
#include "Support/ControllerTestSupport.h"

#include "Platform/UI/Views/TouchInjector.h"

using namespace controllertest;
using ui::InterfaceOrientation;
using ui::InterfaceOrientationMask;
using ::testing::ElementsAre;

namespace {

class WindowTest : public ControllerTest {};

// Counts its layout passes and the touches that reach it.
class ProbeView : public ui::View {
protected:
    // The constructor is protected, so instances come from View::create, as ProbeController uses
    // it.
    ProbeView() = default;

public:
    void layoutSubviews() override { ++layouts; }
    // Only touchesBegan is counted; touchesEnded is overridden as a no-op.
    void touchesBegan(const std::vector<ui::Touch>&) override { ++touches; }
    void touchesEnded(const std::vector<ui::Touch>&) override {}
    int layouts{0};
    int touches{0};
};

class ProbeController : public RecordingController {
public:
    using RecordingController::RecordingController;
    // loadView hands over the probe created with the controller, so the test inspects the very
    // view that is shown.
    void loadView() override { setView(probe); }
    std::shared_ptr<ProbeView> probe = ui::View::create<ProbeView>();
};

} // namespace

TEST_F(WindowTest, MakeKeyAndVisibleLoadsAndLaysOutTheRootView)
{
    auto root = std::make_shared<ProbeController>("Root", m_journal);
    auto window = ui::Window::make({0, 0, 300, 500});
    window->setBackgroundColor(ui::Color::clear());
    window->setRootViewController(root);
    EXPECT_TRUE(window->isHidden()) << "a window is hidden until shown";
    EXPECT_FALSE(root->isViewLoaded());
    EXPECT_FALSE(window->isKeyWindow());

    // Showing the window loads the root's view, runs its appearance calls, sizes it to the window
    // bounds, lays it out once and makes the window key.
    window->makeKeyAndVisible();
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(ui::Application::shared().keyWindow(), window);
    EXPECT_THAT(takeJournal(), ElementsAre("Root.didLoad", "Root.willAppear", "Root.didAppear"));
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews()[0], root->probe);
    EXPECT_EQ(root->probe->frame(), ui::Rect(0, 0, 300, 500));
    EXPECT_EQ(root->probe->layouts, 1);
    // makeKeyAndVisible keeps the background color set earlier.
    EXPECT_EQ(window->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(window->windowScene(), ui::Application::shared().windowScene());

    // Shown again: no second appearance.
    window->makeKeyAndVisible();
    EXPECT_TRUE(takeJournal().empty());
}

TEST_F(WindowTest, SwappingTheRootWhileVisible)
{
    auto a = controller("A"), b = controller("B");
    auto window = showWindow(a);
    takeJournal();
    window->setRootViewController(b);
    // A's willDisappear comes before B even loads, and both wills precede both dids.
    EXPECT_THAT(takeJournal(), ElementsAre("A.willDisappear", "B.didLoad", "B.willAppear", "A.didDisappear", "B.didAppear"));
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews()[0], b->view());
}

TEST_F(WindowTest, TouchesReachThePresentedViewAbove)
{
    auto root = std::make_shared<ProbeController>("Root", m_journal);
    auto window = showWindow(root);
    // A tap at a point inside the root's view reaches the probe.
    window->touchInjector().tap({10, 10});
    EXPECT_EQ(root->probe->touches, 1);

    auto presented = std::make_shared<ProbeController>("Presented", m_journal);
    // overFullScreen keeps the root under the presented view, so the second tap at the same point
    // shows that the topmost view wins: the root's count stays at 1.
    presented->setModalPresentationStyle(ui::ModalPresentationStyle::overFullScreen);
    root->presentViewController(presented, false);
    window->touchInjector().tap({10, 10});
    EXPECT_EQ(presented->probe->touches, 1);
    EXPECT_EQ(root->probe->touches, 1);
}

TEST_F(WindowTest, LandscapeOnlyPresentationTurnsTheInterface)
{
    // A solver, which runs first in each layout pass, sizes a view to its superview; it must
    // see the turned sizes.
    auto content = ui::View::make();
    // Saves the current solver and puts it back when the test returns.
    struct SolverScope {
        std::function<void(ui::View&)> earlier = ui::View::constraintSolver();
        ~SolverScope() { ui::View::setConstraintSolver(earlier); }
    } solverScope;
    // The solver captures content and sizes it to its superview's bounds whenever a layout pass
    // runs it.
    ui::View::setConstraintSolver([content](ui::View&) {
        if (auto parent = content->superview())
            content->setFrame(parent->bounds());
    });

    auto root = controller("Root");
    root->view()->addSubview(content);
    auto window = showWindow(root);
    const ui::Rect portrait = window->bounds();
    EXPECT_EQ(window->interfaceOrientation(), InterfaceOrientation::portrait);

    auto full = controller("Full");
    full->setModalPresentationStyle(ui::ModalPresentationStyle::fullScreen);
    // These settings on the recording controller restrict it to landscape and ask for the home
    // indicator to hide, as the checks below show.
    full->m_orientations = InterfaceOrientationMask::landscape;
    full->m_hidesHomeIndicator = true;
    root->presentViewController(full, false);
    // Presenting it turns the window to landscapeRight and swaps its width and height, and the
    // solver sees the turned size.
    EXPECT_EQ(window->interfaceOrientation(), InterfaceOrientation::landscapeRight);
    EXPECT_EQ(window->bounds().size, (ui::Size{portrait.height(), portrait.width()}));
    EXPECT_EQ(full->view()->frame(), window->bounds());
    EXPECT_EQ(content->frame(), window->bounds());
    EXPECT_TRUE(window->isHomeIndicatorAutoHidden());

    // The interface follows the device between the two landscapes, never to portrait.
    struct Turn {
        ui::DeviceOrientation device;
        InterfaceOrientation interface;
    };
    // Device and interface landscapes pair crosswise: device landscapeRight gives interface
    // landscapeLeft and the reverse, while a portrait device keeps the last landscape.
    for (const Turn& turn : {Turn{ui::DeviceOrientation::landscapeRight, InterfaceOrientation::landscapeLeft},
                             Turn{ui::DeviceOrientation::portrait, InterfaceOrientation::landscapeLeft},
                             Turn{ui::DeviceOrientation::landscapeLeft, InterfaceOrientation::landscapeRight},
                             Turn{ui::DeviceOrientation::portraitUpsideDown, InterfaceOrientation::landscapeRight}}) {
        ui::Device::current().setOrientation(turn.device);
        EXPECT_EQ(window->interfaceOrientation(), turn.interface) << static_cast<int>(turn.device);
    }

    // The device is set back to portrait before dismissal, so the window returns to its portrait
    // bounds with the root and content resized.
    ui::Device::current().setOrientation(ui::DeviceOrientation::portrait);
    root->dismissViewController(false);
    EXPECT_EQ(window->interfaceOrientation(), InterfaceOrientation::portrait);
    EXPECT_EQ(window->bounds(), portrait);
    EXPECT_EQ(root->view()->frame(), portrait);
    EXPECT_EQ(content->frame(), portrait);
    EXPECT_FALSE(window->isHomeIndicatorAutoHidden());
}
