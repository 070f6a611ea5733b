/*
 * Covers the base view controller: lazy view loading, replacing a view before and while it is
 * shown, modal presentation and dismissal with their callback order, refused presentations,
 * presenting through a container, responder chaining and orientation masks. The support
 * controllers record callbacks into the journal that takeJournal drains, and refusals go to m_log.
 * Animated tests install a manual clock, so a transition stays open until clock.advance passes
 * transitionDuration, while non-animated calls finish before they return.
 */
#include "Support/ControllerTestSupport.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Controllers/NavigationController.h"
#include <type_traits>

// Controllers come only from make(); subclasses still derive from them.
static_assert(!std::is_default_constructible_v<ui::ViewController>);
static_assert(!std::is_default_constructible_v<ui::NavigationController>);

using namespace controllertest;
using ui::ModalPresentationStyle;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ViewControllerTest : public ControllerTest {};

// A controller whose loadView makes a view of its own, or none.
class CustomViewController : public ui::ViewController {
public:
    explicit CustomViewController(bool makesView) : m_makesView(makesView) {}
    // Counts calls so the test can check the view loads once; with m_makesView false it sets no
    // view, and the test then expects one sized to the main screen bounds.
    void loadView() override
    {
        ++loads;
        if (m_makesView)
            setView(ui::View::make({0, 0, 10, 20}));
    }
    // Captures the view as seen in viewDidLoad to show it already exists by then.
    void viewDidLoad() override { viewAtDidLoad = viewIfLoaded(); }
    int loads{0};
    std::shared_ptr<ui::View> viewAtDidLoad;

private:
    bool m_makesView;
};

// Replaces its view in viewDidLoad, as a controller hosting content made elsewhere does.
class ReplacingController : public ui::ViewController {
public:
    // Calling setView inside viewDidLoad makes the replacement the view that gets shown.
    void viewDidLoad() override { setView(replacement); }
    std::shared_ptr<ui::View> replacement = ui::View::make();
};

} // namespace

TEST_F(ViewControllerTest, ViewLoadsOnceOnFirstRead)
{
    // Runs once with a controller that makes its own view and once with one that leaves it to the
    // default.
    for (bool makesView : {true, false}) {
        auto c = std::make_shared<CustomViewController>(makesView);
        // Before the first view() call nothing is loaded, and viewIfLoaded does not trigger a
        // load.
        EXPECT_FALSE(c->isViewLoaded());
        EXPECT_EQ(c->viewIfLoaded(), nullptr);
        auto v = c->view();
        ASSERT_NE(v, nullptr);
        // A second read returns the same view without calling loadView again.
        EXPECT_EQ(c->view(), v);
        EXPECT_EQ(c->loads, 1);
        EXPECT_EQ(c->viewAtDidLoad, v) << "viewDidLoad runs after the view exists";
        EXPECT_EQ(v->owningViewController(), c) << "the view's next responder is its controller";
        if (makesView)
            EXPECT_EQ(v->frame(), ui::Rect(0, 0, 10, 20));
        else
            EXPECT_EQ(v->frame(), ui::Screen::main().bounds());
    }
}

TEST_F(ViewControllerTest, ViewReplacedInViewDidLoadIsTheOneShown)
{
    auto c = std::make_shared<ReplacingController>();
    auto window = showWindow(c);
    EXPECT_EQ(c->view(), c->replacement);
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews()[0], c->replacement);
    // The window sizes the replacement to its own bounds.
    EXPECT_EQ(c->replacement->frame(), window->bounds());

    // Replacing a view on screen swaps it in place.
    auto later = ui::View::make();
    // Setting a view while on screen puts the new one in the old one's place in the window, sized
    // to the bounds, and the old view loses its controller link.
    c->setView(later);
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews()[0], later);
    EXPECT_EQ(later->frame(), window->bounds());
    EXPECT_EQ(c->replacement->owningViewController(), nullptr);
}

TEST_F(ViewControllerTest, PresentationAndDismissalCallbackOrder)
{
    struct Case {
        ModalPresentationStyle style;
        std::vector<std::string> present;
        std::vector<std::string> dismiss;
    };
    // Each case lists the whole journal for one present and one dismiss; the completions push
    // their own lines, so their place after the callbacks is checked too.
    const std::vector<Case> cases = {
        {ModalPresentationStyle::fullScreen,
         {"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear", "presented"},
         {"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "dismissed"}},
        // The presenter stays on screen: it is told nothing.
        {ModalPresentationStyle::overFullScreen,
         {"B.didLoad", "B.willAppear", "B.didAppear", "presented"},
         {"B.willDisappear", "B.didDisappear", "dismissed"}},
    };
    for (const auto& c : cases) {
        // Labels failures with the style's numeric value.
        SCOPED_TRACE(static_cast<int>(c.style));
        auto a = controller("A");
        auto window = showWindow(a);
        // Drops the callbacks from showing A so only the presentation's calls remain.
        takeJournal();
        auto b = controller("B");
        b->setModalPresentationStyle(c.style);
        a->presentViewController(b, false, [this] { m_journal->push_back("presented"); });
        EXPECT_EQ(takeJournal(), c.present);
        EXPECT_EQ(a->presentedViewController(), b);
        EXPECT_EQ(b->presentingViewController(), a);
        EXPECT_EQ(window->subviews().back(), b->view()) << "the presented view is shown above";
        EXPECT_EQ(b->view()->frame(), window->bounds());
        // A's view leaves the window under fullScreen and stays in it under overFullScreen.
        EXPECT_EQ(a->view()->superview() != nullptr, c.style != ModalPresentationStyle::fullScreen);

        std::weak_ptr<ui::ViewController> weakB = b;
        auto bView = b->view();
        // After b.reset only the presentation holds B, so weakB shows whether dismissal releases
        // it; bView keeps the view alive to check that it was detached.
        b.reset();
        a->dismissViewController(false, [this] { m_journal->push_back("dismissed"); });
        EXPECT_EQ(takeJournal(), c.dismiss);
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_TRUE(weakB.expired()) << "nothing keeps a dismissed controller";
        EXPECT_EQ(bView->superview(), nullptr);
        // After dismissal A's view is the window's only subview for both styles.
        ASSERT_EQ(window->subviews().size(), 1u);
        EXPECT_EQ(window->subviews()[0], a->view());
    }
}

TEST_F(ViewControllerTest, AnimatedTransitionsEndAfterTheirDuration)
{
    dispatch::ScopedManualClock clock;
    auto a = controller("A");
    auto window = showWindow(a);
    takeJournal();
    auto b = controller("B");
    b->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    bool presented = false;
    a->presentViewController(b, true, [&] { presented = true; });
    // The will-calls fire at once; the did-calls and the completion wait for the clock.
    EXPECT_THAT(takeJournal(), ElementsAre("B.didLoad", "A.willDisappear(animated)", "B.willAppear(animated)"));
    EXPECT_TRUE(b->isBeingPresented());
    // Half the duration is not enough: no callbacks and no completion yet.
    clock.advance(ui::ViewController::transitionDuration / 2);
    EXPECT_THAT(takeJournal(), IsEmpty());
    EXPECT_FALSE(presented);
    // The other half plus 0.01 passes the end, firing the did-calls and the completion.
    clock.advance(ui::ViewController::transitionDuration / 2 + 0.01);
    EXPECT_THAT(takeJournal(), ElementsAre("A.didDisappear(animated)", "B.didAppear(animated)"));
    EXPECT_TRUE(presented);
    EXPECT_FALSE(b->isBeingPresented());

    bool dismissed = false;
    a->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_THAT(takeJournal(), ElementsAre("B.willDisappear(animated)", "A.willAppear(animated)"));
    EXPECT_TRUE(b->isBeingDismissed());
    EXPECT_EQ(a->view()->superview(), window) << "the presenter is back under the leaving view at once";
    clock.advance(ui::ViewController::transitionDuration);
    EXPECT_THAT(takeJournal(), ElementsAre("B.didDisappear(animated)", "A.didAppear(animated)"));
    EXPECT_TRUE(dismissed);
}

TEST_F(ViewControllerTest, SecondPresentationIsRefusedAndLogged)
{
    dispatch::ScopedManualClock clock;
    auto a = controller("A");
    auto window = showWindow(a);
    auto first = controller("First");
    auto second = controller("Second");
    // Refused while the first presentation animates, and after it has ended.
    a->presentViewController(first, true);
    for (int round = 0; round < 2; ++round) {
        takeJournal();
        bool completed = false;
        a->presentViewController(second, true, [&] { completed = true; });
        // In round 0 this advance ends the first presentation's animation; the refused one must
        // never complete.
        clock.advance(ui::ViewController::transitionDuration);
        EXPECT_FALSE(completed);
        // Each round adds exactly one kRefusedPresentation entry.
        EXPECT_EQ(m_log.count(ui::ViewController::kRefusedPresentation), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(a->presentedViewController(), first);
        EXPECT_EQ(second->presentingViewController(), nullptr);
        // A refused controller never loads its view.
        EXPECT_FALSE(second->isViewLoaded());
        EXPECT_EQ(window->subviews().back(), first->view());
        // No journal line may begin with "Second."; rfind starting at position 0 tests only the
        // prefix.
        for (const auto& line : takeJournal())
            EXPECT_EQ(line.rfind("Second.", 0), std::string::npos) << line;
    }
    // The first can present in turn; a controller that is already presented cannot be again.
    first->presentViewController(second, false);
    EXPECT_EQ(second->presentingViewController(), first);
    auto other = controller("Other");
    // A different presenter cannot take second, which keeps first as its presenter.
    other->presentViewController(second, false);
    EXPECT_TRUE(m_log.contains(ui::ViewController::kRefusedAlreadyPresented));
    EXPECT_EQ(second->presentingViewController(), first);
}

TEST_F(ViewControllerTest, ChildPresentsAndDismissesThroughItsContainer)
{
    auto child = controller("Child");
    auto nav = ui::NavigationController::make(child);
    auto window = showWindow(nav);
    auto picker = controller("Picker");
    // The child's presentation is held by its container: nav is the presenter, and the child
    // reports the same presented controller.
    child->presentViewController(picker, false);
    EXPECT_EQ(nav->presentedViewController(), picker);
    EXPECT_EQ(child->presentedViewController(), picker);
    EXPECT_EQ(picker->presentingViewController(), nav);

    // A second presentation through the container is refused too.
    child->presentViewController(controller("Other"), false);
    // The refusal through the container is counted once in m_log.
    EXPECT_EQ(m_log.count(ui::ViewController::kRefusedPresentation), 1u);

    // The presented controller can dismiss itself.
    bool dismissed = false;
    // Dismissing from the presented controller removes it from nav; without animation the
    // completion runs before the call returns.
    picker->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ViewControllerTest, DismissalEdgeCases)
{
    dispatch::ScopedManualClock clock;
    auto a = controller("A");
    auto window = showWindow(a);
    takeJournal();

    // Nothing to dismiss: the completion still runs.
    bool ran = false;
    a->dismissViewController(true, [&] { ran = true; });
    EXPECT_TRUE(ran);

    // A dismissal during the presentation's animation ends the presentation first.
    auto b = controller("B");
    b->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    std::vector<std::string> completions;
    a->presentViewController(b, true, [&] { completions.push_back("presented"); });
    takeJournal();
    // Dismissing while B is still animating in first finishes the presentation: its completion and
    // did-calls run before the dismissal's will-calls.
    a->dismissViewController(true, [&] { completions.push_back("dismissed"); });
    // Asked again while dismissing: its completion waits for the same dismissal.
    b->dismissViewController(true, [&] { completions.push_back("dismissed again"); });
    EXPECT_THAT(completions, ElementsAre("presented"));
    EXPECT_THAT(takeJournal(), ElementsAre("A.didDisappear(animated)", "B.didAppear(animated)",
                                           "B.willDisappear(animated)", "A.willAppear(animated)"));
    clock.advance(ui::ViewController::transitionDuration);
    // Both dismissal completions run in the order they were requested, once the single transition
    // ends.
    EXPECT_THAT(completions, ElementsAre("presented", "dismissed", "dismissed again"));
    EXPECT_EQ(a->presentedViewController(), nullptr);

    // Dismissing the bottom of a stack of presentations takes them all away.
    auto c1 = controller("C1");
    auto c2 = controller("C2");
    c1->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    c2->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    a->presentViewController(c1, false);
    c1->presentViewController(c2, false);
    takeJournal();
    // Dismissing from A removes C1 and C2 together; only the top, C2, and A get callbacks, and C1
    // is told nothing.
    a->dismissViewController(false);
    EXPECT_THAT(takeJournal(), ElementsAre("C2.willDisappear", "A.willAppear", "C2.didDisappear", "A.didAppear"));
    EXPECT_EQ(c1->presentedViewController(), nullptr);
    EXPECT_EQ(c2->presentingViewController(), nullptr);
    ASSERT_EQ(window->subviews().size(), 1u);
    EXPECT_EQ(window->subviews()[0], a->view());
}

TEST_F(ViewControllerTest, PresentingNothingIsLoggedAndIgnored)
{
    auto a = controller("A");
    bool ran = false;
    // A null controller neither runs the completion nor changes any state, and it writes exactly
    // one log line.
    a->presentViewController(nullptr, false, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(m_log.lines().size(), 1u);
}

TEST_F(ViewControllerTest, SupportedOrientationsDependOnTheIdiom)
{
    auto c = ui::ViewController::make();
    // The default mask depends on the device idiom; switching the idiom to pad widens it to all.
    EXPECT_EQ(c->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::allButUpsideDown);
    ui::Device::current().setUserInterfaceIdiom(ui::UserInterfaceIdiom::pad);
    EXPECT_EQ(c->supportedInterfaceOrientations(), ui::InterfaceOrientationMask::all);
    // Pins the landscape mask's numeric value.
    EXPECT_EQ(static_cast<unsigned>(ui::InterfaceOrientationMask::landscape), 24u);
    EXPECT_TRUE(ui::maskContains(ui::InterfaceOrientationMask::landscape, ui::InterfaceOrientation::landscapeLeft));
    EXPECT_FALSE(ui::maskContains(ui::InterfaceOrientationMask::landscape, ui::InterfaceOrientation::portrait));
}

TEST_F(ViewControllerTest, NextResponderIsTheViewsSuperviewElseThePresenter)
{
    auto a = controller("A");
    auto window = showWindow(a);
    // A shown root's next responder is the window, which is its view's superview.
    EXPECT_EQ(a->nextResponder(), window);
    auto b = controller("B");
    a->presentViewController(b, false);
    // The presented view's superview is the window.
    EXPECT_EQ(b->nextResponder(), window);
    // Once the view has no superview, the next responder falls back to the presenting controller.
    b->view()->removeFromSuperview();
    EXPECT_EQ(b->nextResponder(), a);
}

TEST_F(ViewControllerTest, PresentationOutsideAWindowLeavesViewsWhereTheyAre)
{
    auto a = controller("A");
    auto holder = ui::View::make();
    holder->addSubview(a->view());
    auto b = controller("B");
    b->setModalPresentationStyle(ModalPresentationStyle::fullScreen);
    // A is not in a window: the presentation still links the two controllers, but no view moves,
    // A's view stays in holder and B's is added nowhere.
    a->presentViewController(b, false);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(a->view()->superview(), holder);
    EXPECT_EQ(b->view()->superview(), nullptr);
    // Dismissal also leaves A's view in holder.
    a->dismissViewController(false);
    EXPECT_EQ(a->view()->superview(), holder);
    EXPECT_EQ(a->presentedViewController(), nullptr);
}
