/*
 * Implements view loading, containment, appearance-state forwarding and modal presentation for
 * view controllers. Presentation state lives on the presentation root, the topmost live ancestor
 * through m_parent, so a child presents, dismisses and answers presented/presenting queries
 * through that root. Present and dismiss run their will-callbacks at once and hand the rest to
 * runTransition, which holds one finish closure per controller and runs it immediately or from a
 * main run-loop timer. finishTransition runs a pending closure early, which dismissal uses so an
 * unfinished presentation completes before it is undone.
 */
#include "Platform/UI/Controllers/ViewController.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/Device.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Views/View.h"
#include "Platform/UI/Controllers/Window.h"

#include <algorithm>

namespace ui {
namespace {

constexpr const char* kRefusedNothing = "Refused to present a view controller: none was given";

// Position of `view` among its superview's subviews, or 0 without a superview; a view not found
// yields the sibling count. The index is read before removal, so reinserting at it puts the
// replacement where the old view was.
std::size_t indexInSuperview(const View& view)
{
    const auto superview = view.superview();
    if (!superview)
        return 0;
    const auto& siblings = superview->subviews();
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& v) { return v.get() == &view; });
    return static_cast<std::size_t>(it - siblings.begin());
}

// Reads the status-bar and orientation answers again after a presentation step.
void refreshAppearance(const ViewController& controller)
{
    // Runs after every presentation step, because the deciding controller may now be the one just
    // presented or dismissed; without a window only the application-wide status bar is reread.
    Application::shared().updateStatusBarAppearance();
    if (auto window = controller.viewWindow())
        window->updateInterfaceOrientation();
}

} // namespace

bool presentationCoversPresenter(ModalPresentationStyle style)
{
    // Only these two styles take the presenter's view off screen; overFullScreen,
    // overCurrentContext, sheets, popover, custom, automatic and none leave it in place.
    return style == ModalPresentationStyle::fullScreen || style == ModalPresentationStyle::currentContext;
}

std::shared_ptr<ViewController> ViewController::make()
{
    // The constructor is protected, so make_shared needs a local subclass that can reach it.
    struct Made final : ViewController {};
    return std::make_shared<Made>();
}

ViewController::~ViewController() = default;

std::shared_ptr<View> ViewController::view()
{
    DISPATCH_ASSERT_MAIN();
    // m_loading stops re-entry: reading view() from inside loadView returns the still-null m_view
    // instead of recursing. viewDidLoad runs after the flag is cleared, so it sees the loaded
    // view.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        // A loadView override that never calls setView still gets a view with the main screen's
        // bounds.
        if (!m_view)
            setView(View::make(Screen::main().bounds()));
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    DISPATCH_ASSERT_MAIN();
    if (view == m_view)
        return;
    auto old = std::move(m_view);
    m_view = std::move(view);
    // The old view is unlinked only if it still points to this controller, so a view adopted by
    // another controller keeps that link.
    if (old && old->owningViewController().get() == this)
        old->setOwningViewController({});
    if (m_view)
        m_view->setOwningViewController(weakResponder());
    // In-place swap: an old view at index 2 of 4 subviews is replaced by the new one at index 2
    // with the same frame. An old view without a superview is only released.
    if (old && m_view) {
        if (auto superview = old->superview()) {
            const std::size_t index = indexInSuperview(*old);
            m_view->setFrame(old->frame());
            old->removeFromSuperview();
            superview->insertSubview(m_view, index);
        }
    }
}

void ViewController::loadView()
{
    setView(View::make(Screen::main().bounds()));
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    DISPATCH_ASSERT_MAIN();
    // Repeated begins in one direction are ignored, so viewWillAppear runs once per transition;
    // endAppearanceTransition completes whatever state is set here.
    if (appearing) {
        if (m_appearState == AppearState::appearing || m_appearState == AppearState::appeared)
            return;
        m_appearState = AppearState::appearing;
        view();
    } else {
        if (m_appearState == AppearState::disappeared || m_appearState == AppearState::disappearing)
            return;
        m_appearState = AppearState::disappearing;
    }
    // Kept so the did-callbacks get the same animated flag as the will-callbacks.
    m_transitionAnimated = animated;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    // Children are gathered after the callback, so a child placed during viewWillAppear is
    // included.
    for (const auto& child : childViewControllersForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    DISPATCH_ASSERT_MAIN();
    if (m_appearState == AppearState::appearing) {
        m_appearState = AppearState::appeared;
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearState == AppearState::disappearing) {
        m_appearState = AppearState::disappeared;
        viewDidDisappear(m_transitionAnimated);
    } else {
        // With no transition under way, end is ignored and children are not told.
        return;
    }
    for (const auto& child : childViewControllersForAppearance())
        child->endAppearanceTransition();
}

std::vector<std::shared_ptr<ViewController>> ViewController::childViewControllersForAppearance() const
{
    std::vector<std::shared_ptr<ViewController>> result;
    if (!m_view)
        return result;
    for (const auto& child : m_children) {
        if (auto childView = child->viewIfLoaded(); childView && childView->isDescendantOfView(m_view.get()))
            result.push_back(child);
    }
    return result;
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child)
{
    DISPATCH_ASSERT_MAIN();
    // Null, self or a child already here are ignored; a child of another container is taken from
    // it first, so a controller sits in at most one children list.
    if (!child || child.get() == this || child->parentViewController().get() == this)
        return;
    child->removeFromParentViewController();
    // The child holds only a weak back-pointer; the parent's vector owns it.
    child->m_parent = self();
    m_children.push_back(std::move(child));
}

void ViewController::removeFromParentViewController()
{
    DISPATCH_ASSERT_MAIN();
    auto parent = m_parent.lock();
    m_parent.reset();
    if (!parent)
        return;
    std::erase_if(parent->m_children, [this](const auto& c) { return c.get() == this; });
}

ViewController* ViewController::presentationRoot()
{
    // A controller without a live parent is its own root.
    ViewController* root = this;
    while (auto parent = root->m_parent.lock())
        root = parent.get();
    return root;
}

const ViewController* ViewController::presentationRoot() const
{
    return const_cast<ViewController*>(this)->presentationRoot();
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const
{
    return presentationRoot()->m_presented;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const
{
    return presentationRoot()->m_presenting.lock();
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion)
{
    DISPATCH_ASSERT_MAIN();
    if (!controller) {
        foundation::Log::system(kRefusedNothing);
        return;
    }
    // Presents from the root, not this controller; when self() yields none, the call returns
    // without logging.
    auto presenter = presentationRoot()->self();
    if (!presenter)
        return;
    if (presenter->m_presented) {
        foundation::Log::system(kRefusedPresentation);
        return;
    }
    // Refuses presenting the root itself, a controller already in a presentation, or any child of
    // a container.
    if (controller == presenter || controller->m_presenting.lock() || controller->m_presented
        || controller->parentViewController()) {
        foundation::Log::system(kRefusedAlreadyPresented);
        return;
    }

    // Links are set before any callback, so presented/presentingViewController answer correctly
    // inside viewWillAppear and during the status-bar refresh.
    presenter->m_presented = controller;
    controller->m_presenting = presenter;
    controller->m_beingPresented = true;
    const bool covers = presentationCoversPresenter(controller->modalPresentationStyle());

    auto presentedView = controller->view();
    // The presented view is added above everything, at full window bounds, only when the presenter
    // is in a window.
    if (auto window = presenter->viewWindow(); window && presentedView) {
        presentedView->setFrame(window->bounds());
        window->addSubview(presentedView);
    }
    if (covers)
        presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    refreshAppearance(*presenter);
    if (presentedView)
        presentedView->layoutIfNeeded();

    // The closure holds shared pointers to both controllers, so they outlive an animated
    // transition.
    presenter->runTransition(animated, [presenter, controller, covers, completion = std::move(completion)] {
        // A covered presenter's view leaves the window until the dismissal brings it back.
        if (covers && presenter->viewWindow()) {
            // The saved superview and index let the dismissal reinsert the view where it was.
            if (auto presenterView = presenter->viewIfLoaded()) {
                if (auto superview = presenterView->superview()) {
                    presenter->m_coveredSuperview = superview;
                    presenter->m_coveredIndex = indexInSuperview(*presenterView);
                    presenterView->removeFromSuperview();
                }
            }
        }
        controller->m_beingPresented = false;
        if (covers)
            presenter->endAppearanceTransition();
        controller->endAppearanceTransition();
        if (completion)
            completion();
    });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    DISPATCH_ASSERT_MAIN();
    ViewController* root = presentationRoot();
    std::shared_ptr<ViewController> presenter;
    // E.g. B presented by A: B.dismiss with nothing presented resolves to A and dismisses B;
    // A.dismiss resolves to A directly.
    if (root->m_presented)
        presenter = root->self();
    else
        presenter = root->m_presenting.lock();
    // Nothing to dismiss: the completion runs synchronously.
    if (!presenter) {
        if (completion)
            completion();
        return;
    }
    // A second dismissal while one runs only queues its completion; all queued completions run
    // together when the first ends.
    if (presenter->m_dismissing) {
        if (completion)
            presenter->m_dismissCompletions.push_back(std::move(completion));
        return;
    }

    // A presentation still under way ends first.
    presenter->finishTransition();
    std::vector<std::shared_ptr<ViewController>> chain;
    // Every controller stacked above the presenter, nearest first, each with its own pending
    // transition finished.
    for (auto c = presenter->m_presented; c; c = c->m_presented) {
        c->finishTransition();
        chain.push_back(c);
    }
    // Completions run by those finishes may have dismissed already; then only this completion
    // runs.
    if (chain.empty()) {
        if (completion)
            completion();
        return;
    }
    presenter->m_dismissing = true;
    if (completion)
        presenter->m_dismissCompletions.push_back(std::move(completion));
    for (const auto& c : chain)
        c->m_beingDismissed = true;

    // The presenter's view goes back under the leaving ones.
    if (auto superview = presenter->m_coveredSuperview.lock()) {
        if (auto presenterView = presenter->viewIfLoaded(); presenterView && !presenterView->superview())
            superview->insertSubview(presenterView, std::min(presenter->m_coveredIndex, superview->subviews().size()));
    }
    presenter->m_coveredSuperview.reset();

    // Topmost controller's will-disappear first, then down the chain, then the presenter's
    // will-appear.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->beginAppearanceTransition(false, animated);
    presenter->beginAppearanceTransition(true, animated);
    refreshAppearance(*presenter);

    presenter->runTransition(animated, [presenter, chain] {
        for (const auto& c : chain) {
            if (auto v = c->viewIfLoaded())
                v->removeFromSuperview();
        }
        // Links are cleared before the did-callbacks, so those callbacks already see no
        // presentation.
        presenter->m_presented = nullptr;
        for (const auto& c : chain) {
            c->m_presenting.reset();
            c->m_presented = nullptr;
            c->m_beingDismissed = false;
            c->m_coveredSuperview.reset();
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            (*it)->endAppearanceTransition();
        presenter->endAppearanceTransition();
        presenter->m_dismissing = false;
        refreshAppearance(*presenter);
        // Moved out and cleared before the calls, so a completion that presents or dismisses again
        // cannot alter the list being run.
        auto completions = std::move(presenter->m_dismissCompletions);
        presenter->m_dismissCompletions.clear();
        for (const auto& f : completions)
            f();
    });
}

void ViewController::runTransition(bool animated, std::function<void()> finish)
{
    // A transition still pending here completes first, so each controller holds at most one finish
    // closure.
    finishTransition();
    m_transition.finish = std::move(finish);
    if (!animated) {
        // Not animated: the closure runs before runTransition returns, so present and dismiss
        // finish synchronously.
        finishTransition();
        return;
    }
    // The timer holds the controller until the transition has ended.
    m_transition.timer = dispatch::RunLoop::main().addTimer(transitionDuration, [self = this->self()] {
        // Cleared first so finishTransition does not cancel the timer that is firing.
        self->m_transition.timer = 0;
        self->finishTransition();
    });
}

void ViewController::finishTransition()
{
    if (m_transition.timer) {
        dispatch::RunLoop::main().cancelTimer(m_transition.timer);
        m_transition.timer = 0;
    }
    if (!m_transition.finish)
        return;
    // The member is emptied before the call, so a closure that starts another transition neither
    // reruns itself nor is overwritten mid-call.
    auto finish = std::move(m_transition.finish);
    m_transition.finish = nullptr;
    finish();
}

InterfaceOrientationMask ViewController::supportedInterfaceOrientations() const
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::pad ? InterfaceOrientationMask::all
                                                                             : InterfaceOrientationMask::allButUpsideDown;
}

void ViewController::setNeedsStatusBarAppearanceUpdate()
{
    DISPATCH_ASSERT_MAIN();
    // The counter only records requests; the reread happens immediately.
    ++m_statusBarUpdates;
    Application::shared().updateStatusBarAppearance();
}

std::shared_ptr<Window> ViewController::viewWindow() const
{
    if (!m_view)
        return nullptr;
    // The window is the root of the view's hierarchy; a detached view, or one under a non-window
    // root, yields null.
    auto* window = dynamic_cast<Window*>(m_view->rootView());
    return window ? window->sharedAs<Window>() : nullptr;
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    // A presented view sits in the window, so its superview comes first; the presenter is reached
    // only when the view is off screen.
    if (m_view) {
        if (auto superview = m_view->superview())
            return superview;
    }
    if (auto presenting = m_presenting.lock())
        return presenting;
    return m_parent.lock();
}

} // namespace ui
