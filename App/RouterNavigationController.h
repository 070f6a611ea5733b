/*
 * Declares the navigation controller that serves as the Router bean. It inherits both the platform
 * navigation controller and the Router protocol, and overrides each protocol member. Construction
 * goes through make, which hands back the shared pointer that setBean takes.
 */
#pragma once

#include "App/Router.h"
#include "Platform/UI/Controllers/NavigationController.h"

#include <memory>

// The platform's navigation controller serving as the Router: each member is the navigation
// controller's own. Main thread only.
class RouterNavigationController : public ui::NavigationController, public Router {
public:
    // With no root, the stack is left as the base makes it.
    static std::shared_ptr<RouterNavigationController> make(ViewControllerRef rootViewController = nullptr);

    // Default arguments follow the static type, so the completion defaults apply only to calls
    // through this class, not through a Router reference.
    void presentViewController(ViewControllerRef controller, bool animated, std::function<void()> completion = {}) override;
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {}) override;
    void pushViewController(ViewControllerRef controller, bool animated) override;
    ViewControllerRef popViewControllerAnimated(bool animated) override;
    ViewControllers popToViewController(const ViewControllerRef& controller, bool animated) override;
    ViewControllers popToRootViewControllerAnimated(bool animated) override;
    void setViewControllers(ViewControllers controllers, bool animated) override;
    ViewControllerRef topViewController() const override;
    ViewControllerRef visibleViewController() const override;
    ViewControllers viewControllers() const override;
    void setViewControllers(ViewControllers controllers) override;

protected:
    RouterNavigationController() = default;
};
