#pragma once

#include "Platform/UI/Controllers/ViewController.h"

#include <memory>
#include <vector>

namespace ui {

class View;

// A stack of view controllers of which the top one's view is shown, under a navigation bar
// that can be hidden. The stack's controllers are its children. Main thread only.
//
// A change of the top controller while the navigation controller is on screen tells the old
// top it disappears and the new one it appears; the did-callbacks come at once, or after
// `transitionDuration` on the run loop's clock when animated. viewControllers() changes at
// once. Present and dismiss are those of every view controller.
class NavigationController : public ViewController {
public:
    ~NavigationController() override;

    static std::shared_ptr<NavigationController> make(std::shared_ptr<ViewController> rootViewController = nullptr);

    static constexpr double navigationBarHeight = 44;
    static constexpr const char* kRefusedPush =
        "Refused to push a view controller that is already in a navigation stack or presented";
    static constexpr const char* kNotInStack = "Cannot pop to a view controller that is not in the navigation stack";

    // Pushing a controller that is in a stack already (this or another) or presented is refused
    // and logged.
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped controller; none when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The popped controllers, bottom to top; none when `controller` is the top. A controller
    // that is not in the stack pops nothing and is logged.
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // Replaces the stack; empty entries and repeats are dropped.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers)
    {
        setViewControllers(std::move(controllers), false);
    }

    std::shared_ptr<ViewController> topViewController() const;
    // The controller presented on this one, else the top one.
    std::shared_ptr<ViewController> visibleViewController() const;
    std::vector<std::shared_ptr<ViewController>> viewControllers() const { return m_stack; }

    // The bar across the top (below the safe-area top inset), made with the view.
    std::shared_ptr<View> navigationBar();
    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden);
    void setNavigationBarHidden(bool hidden, bool animated);

    void loadView() override;
    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override { return topViewController(); }
    std::shared_ptr<ViewController> childViewControllerForHomeIndicatorAutoHidden() const override
    {
        return topViewController();
    }

protected:
    NavigationController() = default;
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;

private:
    friend class NavigationView;

    void showTop(const std::shared_ptr<ViewController>& oldTop, bool animated,
                 std::vector<std::shared_ptr<ViewController>> removed);
    void layoutContent();
    void finishNavigationTransition();

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<View> m_navigationBar;
    bool m_navigationBarHidden{false};
    std::uint64_t m_transitionTimer{0};
    std::function<void()> m_finishTransition;
};

} // namespace ui
