/*
 * A navigation controller whose root NavigationView calls layoutContent on each layout.
 * layoutContent puts the bar under the safe-area top inset and the top controller's view below the
 * bar, or across the whole bounds. Each stack change first finishes any pending transition, then
 * updates m_stack and calls showTop with the old top and the controllers that left. showTop adds
 * the new top's view, starts the appearance callbacks when on screen, and stores the rest in
 * m_finishTransition. That work runs at once, or from a timer after transitionDuration;
 * finishNavigationTransition clears the timer and the work together, so at most one transition is
 * pending.
 */
#include "Platform/UI/Controllers/NavigationController.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Views/View.h"

#include <algorithm>

namespace ui {

// The navigation controller's root view: lays out the bar and the top controller's view.
class NavigationView : public View {
public:
    using View::View;

    void layoutSubviews() override
    {
        View::layoutSubviews();
        // Views owned by anything other than a navigation controller get only the plain layout.
        if (auto controller = std::dynamic_pointer_cast<NavigationController>(owningViewController()))
            controller->layoutContent();
    }
};

NavigationController::~NavigationController() = default;

std::shared_ptr<NavigationController> NavigationController::make(std::shared_ptr<ViewController> rootViewController)
{
    // The local subclass lets make_shared reach the protected constructor.
    struct Made final : NavigationController {};
    std::shared_ptr<NavigationController> controller = std::make_shared<Made>();
    if (rootViewController)
        controller->setViewControllers({std::move(rootViewController)});
    return controller;
}

void NavigationController::loadView()
{
    auto container = View::create<NavigationView>(Screen::main().bounds());
    setView(container);
    m_navigationBar = View::make();
    m_navigationBar->setBackgroundColor(Color::fromWhite(0.97));
    // The bar takes any hidden state set before the view loaded.
    m_navigationBar->setHidden(m_navigationBarHidden);
    container->addSubview(m_navigationBar);
    // Index 0 puts the top's view below the bar added just before.
    if (auto top = topViewController())
        container->insertSubview(top->view(), 0);
    layoutContent();
}

std::shared_ptr<View> NavigationController::navigationBar()
{
    // Asking for the view makes sure loadView has run, which creates the bar.
    view();
    return m_navigationBar;
}

void NavigationController::setNavigationBarHidden(bool hidden)
{
    setNavigationBarHidden(hidden, false);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    DISPATCH_ASSERT_MAIN();
    m_navigationBarHidden = hidden;
    if (m_navigationBar)
        m_navigationBar->setHidden(hidden);
    layoutContent();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childViewControllersForAppearance() const
{
    if (auto top = topViewController())
        return {top};
    return {};
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    DISPATCH_ASSERT_MAIN();
    // Refused: null, any controller that already has a parent, a presented controller, or this
    // controller itself.
    if (!controller || controller->parentViewController() || controller->presentingViewController()
        || controller.get() == this) {
        foundation::Log::system(kRefusedPush);
        return;
    }
    // A pending transition is finished first, so its view removal and did-callbacks happen before
    // the old top is read again.
    finishNavigationTransition();
    auto oldTop = topViewController();
    addChildViewController(controller);
    m_stack.push_back(std::move(controller));
    showTop(oldTop, animated, {});
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    DISPATCH_ASSERT_MAIN();
    // The root is never popped, and an empty stack pops nothing either.
    if (m_stack.size() <= 1)
        return nullptr;
    finishNavigationTransition();
    auto oldTop = m_stack.back();
    m_stack.pop_back();
    showTop(oldTop, animated, {oldTop});
    return oldTop;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated)
{
    DISPATCH_ASSERT_MAIN();
    const auto it = std::find(m_stack.begin(), m_stack.end(), controller);
    if (!controller || it == m_stack.end()) {
        foundation::Log::system(kNotInStack);
        return {};
    }
    // Stack [A, B, C, D] popped to B gives [C, D], and the stack becomes [A, B].
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, m_stack.end());
    if (popped.empty())
        return {};
    finishNavigationTransition();
    auto oldTop = m_stack.back();
    m_stack.erase(std::find(m_stack.begin(), m_stack.end(), controller) + 1, m_stack.end());
    showTop(oldTop, animated, popped);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    // With the root on top, popToViewController returns nothing.
    if (m_stack.empty())
        return {};
    return popToViewController(m_stack.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    DISPATCH_ASSERT_MAIN();
    std::vector<std::shared_ptr<ViewController>> stack;
    for (auto& c : controllers) {
        // Null entries, this controller and repeats are dropped, with the first occurrence kept:
        // [A, null, B, A] becomes [A, B].
        if (c && c.get() != this && std::find(stack.begin(), stack.end(), c) == stack.end())
            stack.push_back(std::move(c));
    }
    finishNavigationTransition();
    auto oldTop = topViewController();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Controllers leaving the stack are detached only when the transition ends.
    for (const auto& c : m_stack) {
        if (std::find(stack.begin(), stack.end(), c) == stack.end())
            removed.push_back(c);
    }
    for (const auto& c : stack) {
        // Kept controllers are already children; only new ones are added.
        if (c->parentViewController().get() != this)
            addChildViewController(c);
    }
    m_stack = std::move(stack);
    showTop(oldTop, animated, std::move(removed));
}

void NavigationController::showTop(const std::shared_ptr<ViewController>& oldTop, bool animated,
                                   std::vector<std::shared_ptr<ViewController>> removed)
{
    auto top = topViewController();
    auto container = viewIfLoaded();
    // Only this controller's children are detached, and never the new top, so a controller that
    // left and came back as top stays a child.
    const auto detach = [this](const std::vector<std::shared_ptr<ViewController>>& controllers,
                               const std::shared_ptr<ViewController>& keep) {
        for (const auto& c : controllers) {
            if (c != keep && c->parentViewController().get() == this)
                c->removeFromParentViewController();
        }
    };
    // With the view not loaded or the top unchanged, no appearance callbacks are sent and the old
    // view, if any, goes at once.
    if (!container || top == oldTop) {
        // Off screen (the top's view goes in when the view loads), or the same top.
        if (container && oldTop != top) {
            if (auto v = oldTop ? oldTop->viewIfLoaded() : nullptr; v && v->superview() == container)
                v->removeFromSuperview();
        }
        detach(removed, top);
        layoutContent();
        return;
    }

    if (top) {
        auto topView = top->view();
        // The new top's view goes below the bar so the bar stays in front.
        if (m_navigationBar && m_navigationBar->superview() == container)
            container->insertSubviewBelow(topView, m_navigationBar.get());
        else
            container->addSubview(topView);
    }
    layoutContent();
    // Appearance callbacks are sent only while this controller is appearing or has appeared.
    const bool onScreen = appearState() == AppearState::appeared || appearState() == AppearState::appearing;
    if (onScreen) {
        if (oldTop)
            oldTop->beginAppearanceTransition(false, animated);
        if (top)
            top->beginAppearanceTransition(true, animated);
    }
    // The closure captures this transition's old top, top and container, so a later change cannot
    // redirect it.
    m_finishTransition = [this, oldTop, top, container, onScreen, removed = std::move(removed), detach] {
        if (oldTop && oldTop != top) {
            if (auto v = oldTop->viewIfLoaded(); v && v->superview() == container)
                v->removeFromSuperview();
        }
        if (onScreen) {
            if (oldTop)
                oldTop->endAppearanceTransition();
            if (top)
                top->endAppearanceTransition();
        }
        detach(removed, top);
    };
    // Without animation, or off screen, the transition ends now instead of through the timer.
    if (!animated || !onScreen) {
        finishNavigationTransition();
        return;
    }
    // The timer holds this controller until the transition has ended.
    m_transitionTimer = dispatch::RunLoop::main().addTimer(
        transitionDuration, [self = sharedAs<NavigationController>()] {
            // The id is cleared first, so finishNavigationTransition does not cancel the timer
            // that is firing.
            self->m_transitionTimer = 0;
            self->finishNavigationTransition();
        });
}

void NavigationController::finishNavigationTransition()
{
    if (m_transitionTimer) {
        dispatch::RunLoop::main().cancelTimer(m_transitionTimer);
        m_transitionTimer = 0;
    }
    if (!m_finishTransition)
        return;
    // The work is taken out and cleared before it runs, so a call made again during it finds
    // nothing to run twice; a moved-from function is not guaranteed empty.
    auto finish = std::move(m_finishTransition);
    m_finishTransition = nullptr;
    finish();
}

void NavigationController::layoutContent()
{
    auto container = viewIfLoaded();
    if (!container)
        return;
    const Rect bounds = container->bounds();
    const double top = container->safeAreaInsets().top;
    if (m_navigationBar)
        m_navigationBar->setFrame({0, top, bounds.width(), navigationBarHeight});
    auto topController = topViewController();
    auto topView = topController ? topController->viewIfLoaded() : nullptr;
    // A top view not yet in the container is left alone.
    if (!topView || topView->superview() != container)
        return;
    Rect frame = bounds;
    // Content then starts at 47 + 44 = 91, and its height is the bounds height minus 91, never
    // below 0. A hidden bar, or a top controller extending under the top edge, gets the whole
    // bounds.
    if (!m_navigationBarHidden && !edgesContain(topController->edgesForExtendedLayout(), RectEdge::top)) {
        frame.origin.y = top + navigationBarHeight;
        frame.size.height = std::max(0.0, bounds.height() - frame.origin.y);
    }
    topView->setFrame(frame);
}

} // namespace ui
