/*
 * Keeps a tree of views, owned downward through m_subviews and linked upward by weak superview
 * pointers. Point conversion walks superviews to the root, using frame origins and bounds origins.
 * Layout is a per-view flag: setNeedsLayout marks a view and its ancestors, and layoutPass clears
 * the flags top-down. layoutIfNeeded repeats layoutPass from the root, after the installed
 * constraint solver, until nothing is marked or maxLayoutPasses is reached. Geometry, visibility
 * and tree changes call DisplayChanges::note(). Hit testing tries subviews front to back, and
 * gesture recognisers are attached and detached here.
 */
#include "Platform/UI/Views/View.h"

#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Graphics/DisplayChanges.h"
#include "Platform/UI/Views/GestureRecognizer.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ui {

namespace {

std::function<void(View&)>& installedSolver()
{
    // A function-local static, so it is constructed on first use; setConstraintSolver and
    // constraintSolver share it.
    static std::function<void(View&)> solver;
    return solver;
}

// True while layoutIfNeeded runs its passes. Nested layoutIfNeeded calls and resizedNeedsLayout
// read it.
bool g_inLayoutPass = false;

// Passes of layoutIfNeeded before it gives up on a layout that keeps invalidating itself.
constexpr int maxLayoutPasses = 8;
// Logged when it gives up, followed by the views still needing layout.
constexpr const char* kLayoutGaveUp = "Layout gave up after %d passes; still needing layout: ";
// At most this many views are named in the log line; the rest are only counted.
constexpr std::size_t maxViewsNamed = 5;

// From a view's bounds coordinates to its superview's.
Point toSuperview(const View& view, Point p)
{
    const Rect f = view.frame();
    const Point o = view.bounds().origin;
    // Example: frame origin (10,20) with bounds origin (0,5) maps (3,3) to (13,18).
    return {p.x - o.x + f.origin.x, p.y - o.y + f.origin.y};
}

Point fromSuperview(const View& view, Point p)
{
    const Rect f = view.frame();
    const Point o = view.bounds().origin;
    // The inverse of toSuperview: with the same origins, (13,18) maps back to (3,3).
    return {p.x - f.origin.x + o.x, p.y - f.origin.y + o.y};
}

Point toRoot(const View* view, Point p)
{
    for (const View* v = view; v; ) {
        auto super = v->superview();
        // The root's own frame is never applied, so root coordinates are the root's bounds
        // coordinates.
        if (!super)
            break;
        p = toSuperview(*v, p);
        v = super.get();
    }
    return p;
}

Point fromRoot(const View* view, Point p)
{
    // The chain holds this view and its ancestors below the root. It is replayed from the root
    // side, since each step needs its superview's coordinates.
    std::vector<const View*> chain;
    for (const View* v = view; v; ) {
        auto super = v->superview();
        if (!super)
            break;
        chain.push_back(v);
        v = super.get();
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = fromSuperview(**it, p);
    return p;
}

void collectNeedingLayout(const View& view, std::vector<const View*>& out)
{
    if (view.needsLayout())
        out.push_back(&view);
    for (const auto& sub : view.subviews())
        collectNeedingLayout(*sub, out);
}

void logGaveUp(const View& root)
{
    std::vector<const View*> views;
    collectNeedingLayout(root, views);
    char head[96];
    std::snprintf(head, sizeof head, kLayoutGaveUp, maxLayoutPasses);
    std::string line = head;
    // Example: seven marked views give five descriptions followed by " and 2 more".
    for (std::size_t i = 0; i < views.size() && i < maxViewsNamed; ++i)
        line += (i ? ", " : "") + views[i]->description();
    if (views.size() > maxViewsNamed)
        line += " and " + std::to_string(views.size() - maxViewsNamed) + " more";
    foundation::Log::system(line);
}

} // namespace

View::View(Rect frame)
    : m_frame(frame)
{
}

View::~View()
{
    // Subviews owned elsewhere as well keep living, with their back link cleared. Recognisers are
    // detached from this view.
    for (auto& sub : m_subviews)
        sub->m_superview.reset();
    for (auto& recognizer : m_gestureRecognizers)
        recognizer->attachToView({});
}

std::shared_ptr<View> View::make(Rect frame) { return create<View>(frame); }

void View::destroyOnMainThread(View* view)
{
    // Elsewhere the raw pointer is captured and deleted later on the main queue, so the destructor
    // always runs on the main thread.
    if (dispatch::RunLoop::isMainThread())
        delete view;
    else
        dispatch::mainQueue().async([view] { delete view; });
}

void View::setFrame(Rect frame)
{
    DISPATCH_ASSERT_MAIN();
    // A move alone notes a display change but marks no layout; only a size change marks layout.
    const bool resized = !(frame.size == m_frame.size);
    if (resized || !(frame.origin == m_frame.origin))
        DisplayChanges::note();
    m_frame = frame;
    if (resized)
        resizedNeedsLayout();
}

void View::setBounds(Rect bounds)
{
    DISPATCH_ASSERT_MAIN();
    // Compared with the frame size, which bounds share. Example: a frame of (0,0,100,100) given a
    // 50x50 bounds becomes (25,25,50,50).
    const bool resized = !(bounds.size == m_frame.size);
    if (resized) {
        // A new size keeps the centre in place.
        const Point c = m_frame.center();
        m_frame = {c.x - bounds.size.width / 2, c.y - bounds.size.height / 2, bounds.size.width, bounds.size.height};
    }
    // A bounds-origin change alone shifts content: a display change is noted but no layout is
    // marked.
    m_boundsOrigin = bounds.origin;
    DisplayChanges::note();
    if (resized)
        resizedNeedsLayout();
}

void View::resizedNeedsLayout()
{
    // Within a layout pass the pass itself visits every view, so a view resized there needs
    // only its own layout. Marking its ancestors again would rerun layouts that already ran
    // and, where one follows an animation (a slider's value), never let the pass settle.
    if (g_inLayoutPass)
        m_needsLayout = true;
    else
        setNeedsLayout();
}

void View::setCenter(Point center)
{
    // Keeps the size and marks no layout.
    m_frame.origin = {center.x - m_frame.size.width / 2, center.y - m_frame.size.height / 2};
    DisplayChanges::note();
}

// An index past the end is clamped by insertSubview, putting the view on top.
void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), m_subviews.size() + 1); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index)
{
    DISPATCH_ASSERT_MAIN();
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return; // a view cannot contain itself or an ancestor
    // Reordering within this view runs no hooks and marks no layout. The index counts positions
    // before removal: moving A of A,B,C to index 3 gives B,C,A.
    if (view->superview().get() == this) {
        auto& subs = m_subviews;
        auto it = std::find(subs.begin(), subs.end(), view);
        const std::size_t at = static_cast<std::size_t>(it - subs.begin());
        subs.erase(it);
        if (index > at)
            --index;
        subs.insert(subs.begin() + static_cast<std::ptrdiff_t>(std::min(index, subs.size())), view);
        DisplayChanges::note();
        return;
    }
    // Leaving any earlier superview runs that superview's hooks before this tree is linked.
    view->removeFromSuperview();
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_subviews.size())), view);
    view->m_superview = weakView();
    view->setNeedsLayout(); // counts as a display change too
    // Hooks run once the tree is updated: first this view's didAddSubview, then the subview's
    // didMoveToSuperview.
    didAddSubview(*view);
    view->didMoveToSuperview();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    // A sibling that is not a subview puts the view on top.
    insertSubview(std::move(view), it == m_subviews.end() ? m_subviews.size() : static_cast<std::size_t>(it - m_subviews.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    // A sibling that is not a subview puts the view on top; otherwise the view goes one past the
    // sibling.
    insertSubview(std::move(view), it == m_subviews.end() ? m_subviews.size() : static_cast<std::size_t>(it - m_subviews.begin()) + 1);
}

void View::bringSubviewToFront(const View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    // *it is copied into the parameter before insertSubview erases that element.
    if (it != m_subviews.end())
        insertSubview(*it, m_subviews.size());
}

void View::sendSubviewToBack(const View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it != m_subviews.end())
        insertSubview(*it, 0);
}

void View::removeFromSuperview()
{
    DISPATCH_ASSERT_MAIN();
    auto super = superview();
    if (!super)
        return;
    // willRemoveSubview runs while the view is still listed and linked.
    super->willRemoveSubview(*this);
    auto& subs = super->m_subviews;
    auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == this; });
    // Keeps this view alive until the hooks have run.
    std::shared_ptr<View> self = it != subs.end() ? *it : nullptr;
    if (it != subs.end())
        subs.erase(it);
    m_superview.reset();
    // The former superview is marked, not this view.
    super->setNeedsLayout(); // counts as a display change too
    didMoveToSuperview();
}

bool View::isDescendantOfView(const View* view) const
{
    if (!view)
        return false;
    // Starts at this view itself, so a view counts as its own descendant.
    for (const View* v = this; v; ) {
        if (v == view)
            return true;
        auto super = v->superview();
        v = super.get();
    }
    return false;
}

View* View::rootView()
{
    View* v = this;
    while (auto super = v->superview())
        v = super.get();
    return v;
}

const View* View::rootView() const { return const_cast<View*>(this)->rootView(); }

std::shared_ptr<View> View::viewWithTag(long tag)
{
    // Depth first, checking this view before its subviews in back-to-front order. Since tags
    // default to 0, a search for 0 matches the first untagged view.
    if (m_tag == tag)
        return sharedView();
    for (auto& sub : m_subviews)
        if (auto found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

void View::setHidden(bool hidden)
{
    if (hidden != m_hidden)
        DisplayChanges::note();
    m_hidden = hidden;
}

void View::setAlpha(double alpha)
{
    DISPATCH_ASSERT_MAIN();
    // The shown alpha, not the model value, is passed as the animation's starting value.
    const double from = presentationAlpha();
    // Example: 1.5 is stored as 1 and -0.2 as 0.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    DisplayChanges::note();
    ViewAnimation::alphaDidChange(*this, from, m_alpha);
}

double View::presentationAlpha() const { return ViewAnimation::presentationAlpha(*this, m_alpha); }

void View::setBackgroundColor(std::optional<Color> color)
{
    m_backgroundColor = color;
    setNeedsDisplay();
}

// Both create the layer on first use.
bool View::clipsToBounds() const { return layer()->masksToBounds(); }
void View::setClipsToBounds(bool clips) { layer()->setMasksToBounds(clips); }

std::shared_ptr<Layer> View::layer() const
{
    // Made lazily, which mutable m_layer allows in a const method. A makeLayer override returning
    // null falls back to a plain Layer.
    if (!m_layer) {
        m_layer = makeLayer();
        if (!m_layer)
            m_layer = Layer::make();
    }
    return m_layer;
}

Point View::convertPoint(Point point, const View* to) const
{
    // Both directions pass through root coordinates, so the result only has meaning when both
    // views share a root.
    const Point inRoot = toRoot(this, point);
    return to ? fromRoot(to, inRoot) : inRoot;
}

Point View::convertPointFromView(Point point, const View* from) const
{
    const Point inRoot = from ? toRoot(from, point) : point;
    return fromRoot(this, inRoot);
}

Rect View::convertRect(Rect rect, const View* to) const
{
    // Only the origin is converted; without transforms, a size is the same in every view.
    return {convertPoint(rect.origin, to), rect.size};
}

Rect View::convertRectFromView(Rect rect, const View* from) const
{
    return {convertPointFromView(rect.origin, from), rect.size};
}

bool View::pointInside(Point point) const { return bounds().contains(point); }

std::shared_ptr<View> View::hitTest(Point point)
{
    DISPATCH_ASSERT_MAIN();
    // The alpha test uses the model value, not presentationAlpha.
    if (m_hidden || m_alpha < 0.01 || !m_userInteractionEnabled || !pointInside(point))
        return nullptr;
    // A copy: an override may change the tree while it is walked.
    const auto subs = m_subviews;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        // Subviews are tried from the last, which is frontmost, each with the point in its own
        // coordinates.
        if (auto hit = (*it)->hitTest(fromSuperview(**it, point)))
            return hit;
    }
    return sharedView();
}

void View::setNeedsLayout()
{
    DisplayChanges::note();
    // Every ancestor is marked as well, so each reruns its layoutSubviews in the next pass.
    for (View* v = this; v; ) {
        v->m_needsLayout = true;
        auto super = v->superview();
        v = super.get();
    }
}

bool View::subtreeNeedsLayout() const
{
    if (m_needsLayout)
        return true;
    for (const auto& sub : m_subviews)
        if (sub->subtreeNeedsLayout())
            return true;
    return false;
}

void View::markSubtreeNeedsLayout()
{
    DisplayChanges::note();
    m_needsLayout = true;
    for (auto& sub : m_subviews)
        sub->markSubtreeNeedsLayout();
}

void View::layoutIfNeeded()
{
    DISPATCH_ASSERT_MAIN();
    // A nested call from a layoutSubviews lays out only this subtree, without the solver or the
    // pass limit.
    if (g_inLayoutPass) {
        layoutPass();
        return;
    }
    // Holding the root keeps it alive even if a layoutSubviews detaches it. If no shared pointer
    // is obtained, the raw root is used.
    std::shared_ptr<View> root = rootView()->sharedView(); // alive for the pass
    View& r = root ? *root : *rootView();
    g_inLayoutPass = true;
    struct Guard {
        // Resets the flag on every exit from the loop, including a throw from layoutSubviews.
        ~Guard() { g_inLayoutPass = false; }
    } guard;
    // A pass that leaves nothing marked returns. Otherwise, after eight passes, the views still
    // marked are logged and left marked.
    for (int pass = 0; pass < maxLayoutPasses; ++pass) {
        if (auto solver = installedSolver())
            solver(r);
        r.layoutPass();
        if (!r.subtreeNeedsLayout())
            return;
    }
    logGaveUp(r);
}

void View::layoutPass()
{
    if (m_needsLayout) {
        // Cleared before layoutSubviews, so if a layoutSubviews marks its own view again, the next
        // pass picks it up.
        m_needsLayout = false;
        layoutSubviews();
    }
    // A copy, since a layoutSubviews may add or remove subviews during the walk.
    const auto subs = m_subviews;
    for (auto& sub : subs)
        sub->layoutPass();
}

void View::setConstraintSolver(std::function<void(View& root)> solver) { installedSolver() = std::move(solver); }
std::function<void(View& root)> View::constraintSolver() { return installedSolver(); }

EdgeInsets View::safeAreaInsets() const
{
    // An explicit value stops inheritance; a root without one has zero insets.
    if (m_safeAreaInsets)
        return *m_safeAreaInsets;
    auto super = superview();
    if (!super)
        return {};
    const EdgeInsets outer = super->safeAreaInsets();
    // The superview's safe rect in this view's coordinates.
    const Rect safe = super->safeAreaRect();
    const Point o = fromSuperview(*this, safe.origin);
    const Rect s{o, safe.size};
    const Rect b = bounds().standardized();
    EdgeInsets insets;
    // Only edges the superview has inset are inherited. Example: with the superview's safe top at
    // 44, a frame origin y of 20 and a bounds origin of 0, s.minY is 24, so the top inset is 24. A
    // frame at y 60 gets 0.
    if (outer.top > 0)
        insets.top = std::max(0.0, s.minY() - b.minY());
    if (outer.left > 0)
        insets.left = std::max(0.0, s.minX() - b.minX());
    if (outer.bottom > 0)
        insets.bottom = std::max(0.0, b.maxY() - s.maxY());
    if (outer.right > 0)
        insets.right = std::max(0.0, b.maxX() - s.maxX());
    return insets;
}

void View::setSafeAreaInsets(EdgeInsets insets)
{
    m_safeAreaInsets = insets;
    // The subtree is marked because it reads inherited insets, and the ancestors are marked so the
    // pass reruns their layouts.
    markSubtreeNeedsLayout();
    setNeedsLayout();
}

void View::clearSafeAreaInsets()
{
    m_safeAreaInsets.reset();
    markSubtreeNeedsLayout();
    setNeedsLayout();
}

void View::invalidateIntrinsicContentSize()
{
    // Bumps the value returned by intrinsicContentSizeVersion before marking layout.
    ++m_intrinsicVersion;
    setNeedsLayout();
}

double View::contentHuggingPriority(Axis axis) const
{
    return axis == Axis::horizontal ? m_huggingHorizontal : m_huggingVertical;
}

void View::setContentHuggingPriority(double priority, Axis axis)
{
    (axis == Axis::horizontal ? m_huggingHorizontal : m_huggingVertical) = priority;
    setNeedsLayout();
}

double View::contentCompressionResistancePriority(Axis axis) const
{
    return axis == Axis::horizontal ? m_compressionHorizontal : m_compressionVertical;
}

void View::setContentCompressionResistancePriority(double priority, Axis axis)
{
    (axis == Axis::horizontal ? m_compressionHorizontal : m_compressionVertical) = priority;
    setNeedsLayout();
}

void View::sizeToFit()
{
    // sizeThatFits is asked with the current size; the origin stays.
    const Size s = sizeThatFits(m_frame.size);
    setFrame({m_frame.origin, s});
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    DISPATCH_ASSERT_MAIN();
    if (!recognizer)
        return;
    // A recogniser on another view is moved here. Adding one that is already here does nothing.
    if (auto old = recognizer->view(); old && old.get() != this)
        old->removeGestureRecognizer(recognizer.get());
    if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer) != m_gestureRecognizers.end())
        return;
    recognizer->attachToView(weakView());
    m_gestureRecognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    DISPATCH_ASSERT_MAIN();
    auto it = std::find_if(m_gestureRecognizers.begin(), m_gestureRecognizers.end(),
                           [&](const auto& r) { return r.get() == recognizer; });
    if (it == m_gestureRecognizers.end())
        return;
    (*it)->attachToView({});
    m_gestureRecognizers.erase(it);
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // An owning controller comes before the superview in the chain.
    if (auto controller = m_owningViewController.lock())
        return controller;
    return superview();
}

void View::animate(double duration, std::function<void()> animations, std::function<void(bool finished)> completion)
{
    ViewAnimation::animate(duration, 0, {}, std::move(animations), std::move(completion));
}

void View::animate(double duration, double delay, AnimationOptions options, std::function<void()> animations,
                   std::function<void(bool finished)> completion)
{
    ViewAnimation::animate(duration, delay, options, std::move(animations), std::move(completion));
}

std::string View::description() const
{
    char text[160];
    // snprintf truncates the text at 160 bytes.
    std::snprintf(text, sizeof text, "<View %p; frame = (%g %g; %g %g)%s; alpha = %g>", static_cast<const void*>(this),
                  m_frame.origin.x, m_frame.origin.y, m_frame.size.width, m_frame.size.height,
                  m_hidden ? "; hidden" : "", m_alpha);
    return text;
}

} // namespace ui
