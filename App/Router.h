/*
 * Declares the Router protocol, with one selector constant per member, and its proxy
 * specialisation that implements every member by delivery. A bean's respondsToSelector receives
 * these constants, so any override must compare against these exact strings.
 */
#pragma once

#include "App/BeanProtocol.h"
#include "App/BeanProxy.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {
// A forward declaration is enough, because controllers pass only through shared pointers here.
class ViewController;
}

// The navigation protocol of the navigation root: present and dismiss a controller, push and
// pop, the controller stack. Its members are those of the platform's navigation controller;
// RouterNavigationController serves it. Main thread only.
class Router : public BeanProtocol {
public:
    using ViewControllerRef = std::shared_ptr<ui::ViewController>;
    using ViewControllers = std::vector<ViewControllerRef>;

    // Each constant is the selector the proxy passes for the member of matching shape below.
    // kSetViewControllersAnimated and kSetViewControllers are what separate the two overloads.
    static constexpr const char* kPresent = "presentViewController:animated:completion:";
    static constexpr const char* kDismiss = "dismissViewControllerAnimated:completion:";
    static constexpr const char* kPush = "pushViewController:animated:";
    static constexpr const char* kPop = "popViewControllerAnimated:";
    static constexpr const char* kPopTo = "popToViewController:animated:";
    static constexpr const char* kPopToRoot = "popToRootViewControllerAnimated:";
    static constexpr const char* kSetViewControllersAnimated = "setViewControllers:animated:";
    static constexpr const char* kTopViewController = "topViewController";
    static constexpr const char* kVisibleViewController = "visibleViewController";
    static constexpr const char* kViewControllers = "viewControllers";
    static constexpr const char* kSetViewControllers = "setViewControllers:";

    // Every member is pure virtual, so a bean must implement each one even if it declines it
    // through respondsToSelector.
    virtual void presentViewController(ViewControllerRef controller, bool animated, std::function<void()> completion) = 0;
    virtual void dismissViewControllerAnimated(bool animated, std::function<void()> completion) = 0;
    virtual void pushViewController(ViewControllerRef controller, bool animated) = 0;
    virtual ViewControllerRef popViewControllerAnimated(bool animated) = 0;
    virtual ViewControllers popToViewController(const ViewControllerRef& controller, bool animated) = 0;
    virtual ViewControllers popToRootViewControllerAnimated(bool animated) = 0;
    virtual void setViewControllers(ViewControllers controllers, bool animated) = 0;
    // The getters are const, and deliver() is const, so a const proxy can forward them.
    virtual ViewControllerRef topViewController() const = 0;
    virtual ViewControllerRef visibleViewController() const = 0;
    virtual ViewControllers viewControllers() const = 0;
    virtual void setViewControllers(ViewControllers controllers) = 0;
};

// The multicast proxy of Router: each member goes to every live bean that responds to it.
template <>
class BeanProxyFor<Router> final : public BeanProxy, public Router {
public:
    // proxy() returns BeanProxyFor, but setBean stores the result as BeanProxy. getBean reaches
    // the Router part by dynamic cast, which works because the class derives from both.
    static std::shared_ptr<BeanProxyFor> proxy();

    void presentViewController(ViewControllerRef controller, bool animated, std::function<void()> completion) override;
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion) override;
    void pushViewController(ViewControllerRef controller, bool animated) override;
    ViewControllerRef popViewControllerAnimated(bool animated) override;
    ViewControllers popToViewController(const ViewControllerRef& controller, bool animated) override;
    ViewControllers popToRootViewControllerAnimated(bool animated) override;
    void setViewControllers(ViewControllers controllers, bool animated) override;
    ViewControllerRef topViewController() const override;
    ViewControllerRef visibleViewController() const override;
    ViewControllers viewControllers() const override;
    void setViewControllers(ViewControllers controllers) override;

private:
    // The constructor is private, so instances come only from proxy().
    BeanProxyFor() = default;
};
