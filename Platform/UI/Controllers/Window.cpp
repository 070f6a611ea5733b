/*
 * Implements a window: a view hidden at creation that hosts the root controller's view, drives
 * that controller's appearance callbacks when shown or replaced, and resolves which controller
 * decides the status bar, home indicator and orientation. decidingController follows
 * status-bar-taking presentations, then container-named children, so the answers come from the
 * controller on top. An orientation change across axes swaps the window's width and height;
 * controller views are refitted to the window then and on every layout pass.
 */
#include "Platform/UI/Controllers/Window.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/Device.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Platform/UI/Controllers/WindowScene.h"
#include "Platform/UI/Graphics/DisplayChanges.h"

namespace ui {
namespace {

// Screen-wide, unlike presentationCoversPresenter: overFullScreen counts, while currentContext
// does so only when the controller opts in.
bool takesOverStatusBar(const ViewController& presented)
{
    const auto style = presented.modalPresentationStyle();
    return style == ModalPresentationStyle::fullScreen || style == ModalPresentationStyle::overFullScreen
        || presented.modalPresentationCapturesStatusBarAppearance();
}

// Two walks: down presentations while the next one takes over and is not being dismissed, then
// down childOf. E.g. a root presenting a fullScreen container that names its top child gives that
// child; a presentation being dismissed leaves the presenter deciding.
template <typename ChildOf>
std::shared_ptr<ViewController> decidingController(std::shared_ptr<ViewController> controller, ChildOf childOf)
{
    while (controller) {
        auto presented = controller->presentedViewController();
        if (!presented || presented->isBeingDismissed() || !takesOverStatusBar(*presented))
            break;
        controller = std::move(presented);
    }
    while (controller) {
        auto child = childOf(*controller);
        if (!child)
            break;
        controller = std::move(child);
    }
    return controller;
}

InterfaceOrientation interfaceOrientationFor(DeviceOrientation orientation)
{
    switch (orientation) {
    case DeviceOrientation::portrait: return InterfaceOrientation::portrait;
    case DeviceOrientation::portraitUpsideDown: return InterfaceOrientation::portraitUpsideDown;
    // The interface turns against the device.
    case DeviceOrientation::landscapeLeft: return InterfaceOrientation::landscapeRight;
    case DeviceOrientation::landscapeRight: return InterfaceOrientation::landscapeLeft;
    // unknown falls through to the return below; maskContains rejects unknown, so it never becomes
    // the orientation through the device.
    case DeviceOrientation::unknown: break;
    }
    return InterfaceOrientation::unknown;
}

bool isLandscape(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::landscapeLeft || orientation == InterfaceOrientation::landscapeRight;
}

} // namespace

Window::Window() = default;
Window::Window(Rect frame) : View(frame) {}
Window::~Window() = default;

std::shared_ptr<Window> Window::make(Rect frame)
{
    auto window = View::create<Window>(frame);
    Application::shared().addWindow(window);
    // Registered with the application and bound to its current scene at creation.
    window->m_windowScene = Application::shared().windowScene();
    return window;
}

void Window::build()
{
    View::build();
    setHidden(true);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    DISPATCH_ASSERT_MAIN();
    if (controller == m_rootViewController)
        return;
    auto old = std::move(m_rootViewController);
    m_rootViewController = std::move(controller);
    // While not visible only the pointer changes; makeKeyAndVisible later inserts the view and
    // starts appearance.
    if (!m_visible)
        return;
    // Order: old will-disappear, old view removed if a direct subview, new view at index 0
    // (beneath presented views), new will-appear, layout, old did-disappear, new did-appear; none
    // animated.
    if (old)
        old->beginAppearanceTransition(false, false);
    if (old && old->viewIfLoaded() && old->viewIfLoaded()->superview().get() == this)
        old->viewIfLoaded()->removeFromSuperview();
    if (m_rootViewController) {
        auto rootView = m_rootViewController->view();
        rootView->setFrame(bounds());
        insertSubview(rootView, 0);
        m_rootViewController->beginAppearanceTransition(true, false);
        layoutIfNeeded();
    }
    if (old)
        old->endAppearanceTransition();
    if (m_rootViewController)
        m_rootViewController->endAppearanceTransition();
    Application::shared().updateStatusBarAppearance();
    updateInterfaceOrientation();
}

void Window::makeKeyAndVisible()
{
    DISPATCH_ASSERT_MAIN();
    setHidden(false);
    Application::shared().setKeyWindow(sharedAs<Window>());
    // Appearance callbacks fire only on the first call; later calls re-key, re-layout and reread
    // answers.
    const bool wasVisible = m_visible;
    m_visible = true;
    DisplayChanges::note();
    if (m_rootViewController) {
        auto rootView = m_rootViewController->view();
        // Not reinserted while the root presents something, since a covering presentation removes
        // the root view until dismissal.
        if (rootView && rootView->superview().get() != this && !m_rootViewController->presentedViewController()) {
            rootView->setFrame(bounds());
            insertSubview(rootView, 0);
        }
        // viewWillAppear precedes the layout pass and viewDidAppear follows it.
        if (!wasVisible)
            m_rootViewController->beginAppearanceTransition(true, false);
        layoutIfNeeded();
        if (!wasVisible)
            m_rootViewController->endAppearanceTransition();
    } else {
        layoutIfNeeded();
    }
    Application::shared().updateStatusBarAppearance();
    updateInterfaceOrientation();
}

bool Window::isKeyWindow() const
{
    // Key status is compared with the application's key window, not stored here.
    return Application::shared().keyWindow().get() == this;
}

std::shared_ptr<ViewController> Window::viewControllerForStatusBarAppearance() const
{
    return decidingController(m_rootViewController,
                              [](const ViewController& c) { return c.childViewControllerForStatusBarHidden(); });
}

std::shared_ptr<ViewController> Window::viewControllerForHomeIndicatorAppearance() const
{
    return decidingController(m_rootViewController,
                              [](const ViewController& c) { return c.childViewControllerForHomeIndicatorAutoHidden(); });
}

bool Window::isHomeIndicatorAutoHidden() const
{
    auto controller = viewControllerForHomeIndicatorAppearance();
    return controller && controller->prefersHomeIndicatorAutoHidden();
}

void Window::updateInterfaceOrientation()
{
    auto controller = viewControllerForStatusBarAppearance();
    // Without a deciding controller every orientation is allowed.
    const auto mask = controller ? controller->supportedInterfaceOrientations() : InterfaceOrientationMask::all;
    const auto device = interfaceOrientationFor(Device::current().orientation());
    InterfaceOrientation next = m_interfaceOrientation;
    // E.g. mask landscape, current portrait, device unknown: the device fails, portrait fails the
    // mask, and the fallback list gives landscapeRight.
    if ((!controller || controller->shouldAutorotate()) && maskContains(mask, device)) {
        next = device;
    } else if (!maskContains(mask, next)) {
        for (auto candidate : {InterfaceOrientation::portrait, InterfaceOrientation::landscapeRight,
                               InterfaceOrientation::landscapeLeft, InterfaceOrientation::portraitUpsideDown}) {
            if (maskContains(mask, candidate)) {
                next = candidate;
                break;
            }
        }
    }
    if (next == m_interfaceOrientation)
        return;
    // Only a portrait/landscape switch resizes; unknown counts as portrait-family, and portrait to
    // upside-down keeps the frame.
    const bool turnsAxis = isLandscape(next) != isLandscape(m_interfaceOrientation);
    m_interfaceOrientation = next;
    if (turnsAxis) {
        // The window's width and height trade places, as the screen's do.
        const Rect f = frame();
        setFrame(Rect(f.origin, Size{f.size.height, f.size.width}));
        // Before the pass, so the constraint solver already sees the new sizes.
        fitControllerViews();
        layoutIfNeeded();
    }
}

TouchInjector& Window::touchInjector()
{
    // Made on first use and kept for the window's lifetime.
    if (!m_touchInjector)
        m_touchInjector = std::make_unique<TouchInjector>(*this);
    return *m_touchInjector;
}

void Window::layoutSubviews()
{
    View::layoutSubviews();
    // Runs after the base pass, so controller views end at full bounds whatever frame that pass
    // gave them.
    fitControllerViews();
}

void Window::fitControllerViews()
{
    // The root controller's view and presented views fill the window.
    for (auto controller = m_rootViewController; controller; controller = controller->presentedViewController()) {
        // Only direct subviews are resized, so a covered presenter's view, off screen, is left
        // alone.
        if (auto v = controller->viewIfLoaded(); v && v->superview().get() == this)
            v->setFrame(bounds());
    }
}

} // namespace ui
