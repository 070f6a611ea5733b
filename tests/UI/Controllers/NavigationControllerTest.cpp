/*
 * Exercises the navigation controller through the shared controller fixture: stack edits and the
 * parent links they set, refused pushes and unknown pop targets written to m_log, appearance
 * callbacks read back from the journal with takeJournal, bar layout against the window bounds, and
 * which controller counts as visible. Animated steps stay open under a manual clock until the test
 * advances it past the transition duration, and takeJournal is called first to clear callbacks
 * that came before the step under test.
 */
#include "Support/ControllerTestSupport.h"

#include "Platform/UI/Controllers/NavigationController.h"

using namespace controllertest;
using ui::NavigationController;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class NavigationControllerTest : public ControllerTest {};

using Controllers = std::vector<std::shared_ptr<ui::ViewController>>;

} // namespace

TEST_F(NavigationControllerTest, StackOperations)
{
    auto a = controller("A"), b = controller("B"), c = controller("C"), d = controller("D");
    // The controller passed to make is the first stack entry and already has the navigation
    // controller as its parent.
    auto nav = NavigationController::make(a);
    EXPECT_EQ(nav->viewControllers(), Controllers({a}));
    EXPECT_EQ(a->parentViewController(), nav);

    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    nav->pushViewController(d, false);
    EXPECT_EQ(nav->viewControllers(), Controllers({a, b, c, d}));
    EXPECT_EQ(nav->topViewController(), d);

    // A pop returns the removed controller and clears its parent link.
    EXPECT_EQ(nav->popViewControllerAnimated(false), d);
    EXPECT_EQ(d->parentViewController(), nullptr);
    // popToViewController returns what was above the target, in stack order; with a, b, c on the
    // stack only c is removed.
    EXPECT_EQ(nav->popToViewController(b, false), Controllers({c}));
    EXPECT_THAT(nav->popToViewController(b, false), IsEmpty()) << "b is the top already";
    nav->pushViewController(c, false);
    nav->pushViewController(d, false);
    // Popping to the root returns every controller above it in stack order, here b, c, d, and
    // leaves only a.
    EXPECT_EQ(nav->popToRootViewControllerAnimated(false), Controllers({b, c, d}));
    EXPECT_EQ(nav->viewControllers(), Controllers({a}));
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root stays";
    EXPECT_EQ(nav->childViewControllers(), Controllers({a}));

    // Empty entries and repeats are dropped; controllers left out stop being children.
    nav->setViewControllers({c, nullptr, b, c});
    // The first c is kept and its later repeat dropped, so the stack is c then b, and b is the
    // top.
    EXPECT_EQ(nav->viewControllers(), Controllers({c, b}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(a->parentViewController(), nullptr);
    EXPECT_EQ(c->parentViewController(), nav);
}

TEST_F(NavigationControllerTest, RefusedPushesAndUnknownPopTargetsAreLogged)
{
    auto a = controller("A"), b = controller("B");
    auto nav = NavigationController::make(a);
    // Three pushes are refused: one already in the stack, a null one, and one that is the root of
    // another navigation controller.
    nav->pushViewController(a, false);
    nav->pushViewController(nullptr, false);
    auto other = NavigationController::make(b);
    nav->pushViewController(b, false);
    EXPECT_EQ(m_log.count(NavigationController::kRefusedPush), 3u);
    EXPECT_EQ(nav->viewControllers(), Controllers({a}));
    // A refused push leaves b with the parent it already had.
    EXPECT_EQ(b->parentViewController(), other);

    // b is not in this stack, so popping to it removes nothing and logs kNotInStack.
    EXPECT_THAT(nav->popToViewController(b, false), IsEmpty());
    EXPECT_TRUE(m_log.contains(NavigationController::kNotInStack));
    EXPECT_EQ(nav->viewControllers(), Controllers({a}));
}

TEST_F(NavigationControllerTest, TopChangesOnScreenTellBothControllers)
{
    // A manual clock keeps animated transitions pending until the test advances it.
    dispatch::ScopedManualClock clock;
    auto a = controller("A"), b = controller("B");
    auto nav = NavigationController::make(a);
    EXPECT_THAT(takeJournal(), IsEmpty()) << "nothing loads before the view is needed";
    auto window = showWindow(nav);
    EXPECT_THAT(takeJournal(), ElementsAre("A.didLoad", "A.willAppear", "A.didAppear"));

    nav->pushViewController(b, true);
    // An animated push loads B, then tells A it will disappear before B will appear; the did-calls
    // wait for the transition to end.
    EXPECT_THAT(takeJournal(), ElementsAre("B.didLoad", "A.willDisappear(animated)", "B.willAppear(animated)"));
    EXPECT_EQ(b->view()->superview(), nav->view());
    EXPECT_EQ(a->view()->superview(), nav->view()) << "both views show during the transition";
    // Advancing a hair past the duration ends the transition and fires the did-calls.
    clock.advance(ui::ViewController::transitionDuration + 0.01);
    EXPECT_THAT(takeJournal(), ElementsAre("A.didDisappear(animated)", "B.didAppear(animated)"));
    EXPECT_EQ(a->view()->superview(), nullptr);

    std::weak_ptr<ui::ViewController> weakB = b;
    // With the test's reference dropped, the stack is B's only owner, so weakB shows whether the
    // pop releases it.
    b.reset();
    nav->popViewControllerAnimated(false);
    // A non-animated pop runs all four callbacks at once, both wills before both dids.
    EXPECT_THAT(takeJournal(), ElementsAre("B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"));
    EXPECT_TRUE(weakB.expired()) << "a popped controller is released";
    EXPECT_EQ(a->view()->superview(), nav->view());

    // Off screen the stack changes silently.
    window->setRootViewController(nullptr);
    // Clears the disappearance calls caused by removing the root, so only the push shows below.
    takeJournal();
    nav->pushViewController(controller("C"), false);
    // Off screen the pushed controller still loads its view but gets no appearance calls.
    EXPECT_THAT(takeJournal(), ElementsAre("C.didLoad"));
}

TEST_F(NavigationControllerTest, NavigationBarAndExtendedLayout)
{
    auto a = controller("A");
    auto nav = NavigationController::make(a);
    auto window = showWindow(nav);
    const ui::Rect bounds = window->bounds();
    auto bar = nav->navigationBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    // The bar spans the full width at the top and is navigationBarHeight tall.
    EXPECT_EQ(bar->frame(), ui::Rect(0, 0, bounds.width(), NavigationController::navigationBarHeight));
    EXPECT_EQ(nav->view()->subviews().back(), bar) << "the bar lies above the content";
    EXPECT_EQ(a->view()->frame(), bounds) << "layout extends under all edges by default";

    a->setEdgesForExtendedLayout(ui::RectEdge::none);
    nav->view()->setNeedsLayout();
    nav->view()->layoutIfNeeded();
    // With no extended edges the content sits below the bar: its origin moves down 44 and its
    // height shrinks by 44, which holds only while navigationBarHeight is 44.
    EXPECT_EQ(a->view()->frame(), ui::Rect(0, 44, bounds.width(), bounds.height() - 44));

    // Hiding the bar gives the content the whole bounds again, even with no extended edges and no
    // explicit layout call.
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(a->view()->frame(), bounds);
}

TEST_F(NavigationControllerTest, VisibleControllerIsThePresentedOneElseTheTop)
{
    auto a = controller("A"), b = controller("B");
    auto nav = NavigationController::make(a);
    auto window = showWindow(nav);
    EXPECT_EQ(nav->visibleViewController(), a);
    // A controller presented over the stack becomes the visible one while the stack's top stays a.
    nav->presentViewController(b, false);
    EXPECT_EQ(nav->visibleViewController(), b);
    EXPECT_EQ(nav->topViewController(), a);
    nav->dismissViewControllerAnimated(false);
    EXPECT_EQ(nav->visibleViewController(), a);
}
