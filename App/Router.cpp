/*
 * Implements the Router proxy: each member forwards through deliver() under its own selector
 * constant, so a bean can decline members one at a time. Members that return a value take the
 * answer of the last responding bean; with no responder, the result is a null controller or an
 * empty list.
 */
#include "App/Router.h"

#include "Platform/UI/Controllers/ViewController.h"

using RouterProxy = BeanProxyFor<Router>;

std::shared_ptr<RouterProxy> RouterProxy::proxy()
{
    // Uses new rather than make_shared, because the constructor is private to the class.
    return std::shared_ptr<RouterProxy>(new RouterProxy());
}

void RouterProxy::presentViewController(ViewControllerRef controller, bool animated, std::function<void()> completion)
{
    // The lambda captures by reference and passes completion as an lvalue, so each bean receives
    // its own copy of the callback.
    deliver<Router, void>(kPresent, [&](Router& bean) { bean.presentViewController(controller, animated, completion); });
}

void RouterProxy::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    deliver<Router, void>(kDismiss, [&](Router& bean) { bean.dismissViewControllerAnimated(animated, completion); });
}

void RouterProxy::pushViewController(ViewControllerRef controller, bool animated)
{
    deliver<Router, void>(kPush, [&](Router& bean) { bean.pushViewController(controller, animated); });
}

Router::ViewControllerRef RouterProxy::popViewControllerAnimated(bool animated)
{
    // With beans A and B both alive and responding, both pop, and B's popped controller is
    // returned.
    return deliver<Router, ViewControllerRef>(kPop, [&](Router& bean) { return bean.popViewControllerAnimated(animated); });
}

Router::ViewControllers RouterProxy::popToViewController(const ViewControllerRef& controller, bool animated)
{
    return deliver<Router, ViewControllers>(kPopTo,
                                            [&](Router& bean) { return bean.popToViewController(controller, animated); });
}

Router::ViewControllers RouterProxy::popToRootViewControllerAnimated(bool animated)
{
    return deliver<Router, ViewControllers>(kPopToRoot,
                                            [&](Router& bean) { return bean.popToRootViewControllerAnimated(animated); });
}

void RouterProxy::setViewControllers(ViewControllers controllers, bool animated)
{
    // The two setViewControllers overloads use distinct selectors, so a bean can take one and
    // decline the other.
    deliver<Router, void>(kSetViewControllersAnimated,
                          [&](Router& bean) { bean.setViewControllers(controllers, animated); });
}

Router::ViewControllerRef RouterProxy::topViewController() const
{
    // For getters, the values from earlier beans are discarded; only the last responder's
    // controller is returned.
    return deliver<Router, ViewControllerRef>(
        kTopViewController, [](Router& bean) { return bean.topViewController(); });
}

Router::ViewControllerRef RouterProxy::visibleViewController() const
{
    return deliver<Router, ViewControllerRef>(
        kVisibleViewController, [](Router& bean) { return bean.visibleViewController(); });
}

Router::ViewControllers RouterProxy::viewControllers() const
{
    return deliver<Router, ViewControllers>(
        kViewControllers, [](Router& bean) { return bean.viewControllers(); });
}

void RouterProxy::setViewControllers(ViewControllers controllers)
{
    deliver<Router, void>(kSetViewControllers, [&](Router& bean) { bean.setViewControllers(controllers); });
}
