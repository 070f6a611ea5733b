/*
 * Implements each Router member by calling the navigation controller's own version by qualified
 * name, so the call reaches the base class and not the Router override. make builds the controller
 * and, when given a root, sets a one-element stack.
 */
#include "App/RouterNavigationController.h"

using Base = ui::NavigationController;

std::shared_ptr<RouterNavigationController> RouterNavigationController::make(ViewControllerRef rootViewController)
{
    struct Made final : RouterNavigationController {};
    std::shared_ptr<RouterNavigationController> controller = std::make_shared<Made>();
    // A null root leaves the stack as the base creates it.
    if (rootViewController)
        controller->Base::setViewControllers({std::move(rootViewController)});
    return controller;
}

void RouterNavigationController::presentViewController(ViewControllerRef controller, bool animated,
                                                       std::function<void()> completion)
{
    // The call is qualified because an unqualified one would find this same override and recurse.
    Base::presentViewController(std::move(controller), animated, std::move(completion));
}

void RouterNavigationController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    Base::dismissViewControllerAnimated(animated, std::move(completion));
}

void RouterNavigationController::pushViewController(ViewControllerRef controller, bool animated)
{
    // The arguments are taken by value here, so they are moved into the base call.
    Base::pushViewController(std::move(controller), animated);
}

Router::ViewControllerRef RouterNavigationController::popViewControllerAnimated(bool animated)
{
    return Base::popViewControllerAnimated(animated);
}

Router::ViewControllers RouterNavigationController::popToViewController(const ViewControllerRef& controller,
                                                                        bool animated)
{
    return Base::popToViewController(controller, animated);
}

Router::ViewControllers RouterNavigationController::popToRootViewControllerAnimated(bool animated)
{
    return Base::popToRootViewControllerAnimated(animated);
}

void RouterNavigationController::setViewControllers(ViewControllers controllers, bool animated)
{
    Base::setViewControllers(std::move(controllers), animated);
}

// The getters are const and forward to the base's const members, returning their results
// unchanged.
Router::ViewControllerRef RouterNavigationController::topViewController() const
{
    return Base::topViewController();
}

Router::ViewControllerRef RouterNavigationController::visibleViewController() const
{
    return Base::visibleViewController();
}

Router::ViewControllers RouterNavigationController::viewControllers() const
{
    return Base::viewControllers();
}

void RouterNavigationController::setViewControllers(ViewControllers controllers)
{
    // The unanimated overload, kept apart from the animated one because each has its own selector
    // on the Router side.
    Base::setViewControllers(std::move(controllers));
}
