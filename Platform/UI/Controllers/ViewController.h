#pragma once

#include "Platform/UI/Views/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class View;
class Window;

// How a presented controller covers its presenter, with the platform's values. The presenter
// disappears under fullScreen and currentContext; under the others it stays on screen.
enum class ModalPresentationStyle {
    automatic = -2,
    none = -1,
    fullScreen = 0,
    pageSheet = 1,
    formSheet = 2,
    currentContext = 3,
    custom = 4,
    overFullScreen = 5,
    overCurrentContext = 6,
    popover = 7,
};

// Orientations of the interface, with the platform's values (landscape left is the device
// turned right, hence 4).
enum class InterfaceOrientation {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 4,
    landscapeRight = 3,
};

// A set of interface orientations: bit 1 << orientation.
enum class InterfaceOrientationMask : unsigned {
    none = 0,
    portrait = 1u << 1,
    portraitUpsideDown = 1u << 2,
    landscapeRight = 1u << 3,
    landscapeLeft = 1u << 4,
    landscape = (1u << 3) | (1u << 4),
    allButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
    all = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
};

constexpr InterfaceOrientationMask operator|(InterfaceOrientationMask a, InterfaceOrientationMask b)
{
    return static_cast<InterfaceOrientationMask>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool maskContains(InterfaceOrientationMask mask, InterfaceOrientation orientation)
{
    return orientation != InterfaceOrientation::unknown
        && (static_cast<unsigned>(mask) & (1u << static_cast<unsigned>(orientation))) != 0;
}

// Edges of a rectangle, as a bit set with the platform's values.
enum class RectEdge : unsigned { none = 0, top = 1, left = 2, bottom = 4, right = 8, all = 15 };

constexpr RectEdge operator|(RectEdge a, RectEdge b)
{
    return static_cast<RectEdge>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool edgesContain(RectEdge edges, RectEdge edge)
{
    return (static_cast<unsigned>(edges) & static_cast<unsigned>(edge)) == static_cast<unsigned>(edge);
}

// Manages one view: loads it on first read, tells of its appearance, presents other
// controllers modally and answers the status-bar, home-indicator and orientation questions.
// Made through `make()`; a subclass has a protected constructor and a `make()` of its own that
// makes it through a local final subclass. Main thread only.
//
// Appearance callbacks of a presentation, in order: the presenter's viewWillDisappear (only for
// the styles that hide it), the presented controller's viewWillAppear; then, at once when not
// animated and after `transitionDuration` on the run loop's clock when animated, the
// presenter's viewDidDisappear, the presented controller's viewDidAppear and the completion.
// A dismissal runs the same steps the other way round: the presented controller's
// viewWillDisappear, the presenter's viewWillAppear, ..., viewDidDisappear, viewDidAppear,
// completion.
class ViewController : public Responder {
public:
    ~ViewController() override;

    static std::shared_ptr<ViewController> make();

    static constexpr double transitionDuration = 0.35;

    // The root view, loaded on first read: loadView(), then viewDidLoad().
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    void loadViewIfNeeded() { view(); }
    // Replaces the root view; a view on screen is swapped in place (same superview, index and
    // frame).
    void setView(std::shared_ptr<View> view);

    // Makes the root view; the default is a plain view with the main screen's bounds.
    // An override calls setView; if it sets none, a plain view is made all the same.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    // Appearance state: driven by windows, containers and presentations. begin with
    // appearing = true calls viewWillAppear unless the controller is already appearing or
    // appeared (and the same for disappearing); end calls the matching did-callback. Both are
    // passed on to the children that appearance is forwarded to.
    enum class AppearState { disappeared, appearing, appeared, disappearing };
    AppearState appearState() const { return m_appearState; }
    bool isVisible() const { return m_appearState == AppearState::appeared; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    // Moves `child` from its earlier parent. Does not touch views.
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();

    // Modal presentation. A controller that already presents one refuses another: it logs
    // kRefusedPresentation and runs nothing (no callbacks, no completion). A child controller
    // presents through its topmost container, as does a dismissal it is asked for.
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the controller this one presents (with any it presents in turn) or, when it
    // presents none, this controller from its presenter. With nothing to dismiss the completion
    // runs at once; asked again while a dismissal runs, the completion runs when it ends.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {})
    {
        dismissViewController(animated, std::move(completion));
    }
    // Of this controller or, for a child, of its topmost container.
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    // Answers to the platform.
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
    virtual bool shouldAutorotate() const { return true; }
    // All but upside-down on a phone, all on a pad.
    virtual InterfaceOrientationMask supportedInterfaceOrientations() const;
    // Containers name the child whose answers count instead of their own.
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    virtual std::shared_ptr<ViewController> childViewControllerForHomeIndicatorAutoHidden() const { return nullptr; }

    // Whether this controller, presented without covering the screen, decides the status
    // bar; full-screen presentations always do.
    bool modalPresentationCapturesStatusBarAppearance() const { return m_capturesStatusBarAppearance; }
    void setModalPresentationCapturesStatusBarAppearance(bool captures) { m_capturesStatusBarAppearance = captures; }
    // Asks the application to read the status-bar answers again.
    void setNeedsStatusBarAppearanceUpdate();
    int statusBarAppearanceUpdateCount() const { return m_statusBarUpdates; }

    // Which edges the root view extends under a container's bars (default all).
    RectEdge edgesForExtendedLayout() const { return m_edgesForExtendedLayout; }
    void setEdgesForExtendedLayout(RectEdge edges) { m_edgesForExtendedLayout = edges; }

    // The window the root view is in, if any.
    std::shared_ptr<Window> viewWindow() const;

    // The root view's superview; else the presenter; else the parent.
    std::shared_ptr<Responder> nextResponder() const override;

    static constexpr const char* kRefusedPresentation =
        "Refused to present a view controller: the presenting view controller already presents one";
    static constexpr const char* kRefusedAlreadyPresented =
        "Refused to present a view controller that is already presented or is a child of another";

protected:
    ViewController() = default;

    // The children that appearance callbacks are passed on to: by default every child whose
    // view is loaded and inside this controller's view.
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const;

private:
    struct Transition {
        std::uint64_t timer{0};
        std::function<void()> finish;
    };

    std::shared_ptr<ViewController> self() { return sharedAs<ViewController>(); }
    ViewController* presentationRoot();
    const ViewController* presentationRoot() const;
    void finishTransition();
    void runTransition(bool animated, std::function<void()> finish);

    std::shared_ptr<View> m_view;
    bool m_loading{false};
    AppearState m_appearState{AppearState::disappeared};
    bool m_transitionAnimated{false};
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    ModalPresentationStyle m_modalPresentationStyle{ModalPresentationStyle::automatic};
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    bool m_beingPresented{false};
    bool m_beingDismissed{false};
    // Where this presenter's view was before a covering presentation took it off screen.
    std::weak_ptr<View> m_coveredSuperview;
    std::size_t m_coveredIndex{0};
    Transition m_transition;
    std::vector<std::function<void()>> m_dismissCompletions;
    bool m_dismissing{false};
    bool m_capturesStatusBarAppearance{false};
    int m_statusBarUpdates{0};
    RectEdge m_edgesForExtendedLayout{RectEdge::all};
};

// Whether a presentation of this style takes the presenter off screen.
bool presentationCoversPresenter(ModalPresentationStyle style);

} // namespace ui
