#pragma once

#include "Platform/UI/Views/View.h"
#include "Platform/UI/Controllers/ViewController.h"

#include <memory>

namespace ui {

class TouchInjector;
class WindowScene;

// The view at the root of what the screen shows. A window is hidden until makeKeyAndVisible;
// it holds its root view controller, whose view fills it, and shows presented controllers'
// views above that. Touches reach its views through touchInjector(). Main thread only.
class Window : public View {
public:
    ~Window() override;

    // A new window joins the application's windows and its one scene.
    static std::shared_ptr<Window> make(Rect frame = {});

    std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    // While the window is visible the new root's view replaces the old one's at once, with
    // appearance callbacks for both.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Shows the window and makes it the key window: loads the root controller's view, puts it
    // into the window at the window's bounds, lays it out and tells the controller it appears.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return m_visible; }

    // Set when the window is made; any thread may read it.
    std::shared_ptr<WindowScene> windowScene() const { return m_windowScene.lock(); }

    // The controller whose answers decide the status bar (and the home indicator): the root,
    // then every presented controller that covers the full screen or captures the status-bar
    // appearance (and is not being dismissed), then the child each names.
    std::shared_ptr<ViewController> viewControllerForStatusBarAppearance() const;
    std::shared_ptr<ViewController> viewControllerForHomeIndicatorAppearance() const;
    bool isHomeIndicatorAutoHidden() const;

    // The orientation the interface is in. It follows the device when the deciding controller
    // autorotates and supports the device's orientation; a controller that does not support
    // the current one turns it to the first orientation it supports. See updateInterfaceOrientation.
    InterfaceOrientation interfaceOrientation() const { return m_interfaceOrientation; }
    // Re-reads the answers; run after presentations, dismissals and device turns.
    void updateInterfaceOrientation();

    // Feeds injected touches to this window's views (see TouchInjector).
    TouchInjector& touchInjector();

    void layoutSubviews() override;

protected:
    Window();
    explicit Window(Rect frame);

    void build() override;

private:
    void fitControllerViews();

    std::shared_ptr<ViewController> m_rootViewController;
    std::weak_ptr<WindowScene> m_windowScene;
    bool m_visible{false};
    InterfaceOrientation m_interfaceOrientation{InterfaceOrientation::portrait};
    std::unique_ptr<TouchInjector> m_touchInjector;
};

} // namespace ui
