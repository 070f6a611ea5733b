#pragma once

#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Graphics/Geometry.h"
#include "Platform/UI/Graphics/Layer.h"
#include "Platform/UI/Views/Responder.h"
#include "Platform/UI/Views/ViewAnimation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class GestureRecognizer;

// A rectangle in a tree of views. Main thread only.
//
// Views are made only through factories returning std::shared_ptr: `View::make()`, and for a
// subclass `Foo::make(...)` written as
//
//     static std::shared_ptr<Foo> make() { return View::create<Foo>(); }
//
// with protected constructors. create<T>(args...) constructs the view and THEN calls the virtual
// `build()`, in which a subclass runs its build steps (_setupUI, _layout, _bind) while weak
// self references already work. An override calls its base class's build() first.
//
// Frames are in the superview's bounds coordinates; bounds.origin shifts the view's own
// coordinate system (a scrolled view). There are no transforms.
class View : public Responder {
public:
    ~View() override;

    static std::shared_ptr<View> make(Rect frame = {});

    template <typename T, typename... Args>
    static std::shared_ptr<T> create(Args&&... args)
    {
        // Constructors are protected: only this factory (through a local subclass) reaches them.
        struct Made final : T {
            explicit Made(Args&&... a) : T(std::forward<Args>(a)...) {}
        };
        // A view is destroyed on the main thread, whichever thread lets go of it last.
        std::shared_ptr<T> view(new Made(std::forward<Args>(args)...), &View::destroyOnMainThread);
        static_cast<View*>(view.get())->build();
        return view;
    }

    // The deleter of every view: deletes at once on the main thread, else queues the delete there.
    static void destroyOnMainThread(View* view);

    std::shared_ptr<View> sharedView() { return sharedAs<View>(); }
    std::weak_ptr<View> weakView() { return sharedAs<View>(); }

    // Geometry.
    Rect frame() const { return m_frame; }
    void setFrame(Rect frame);
    Rect bounds() const { return {m_boundsOrigin, m_frame.size}; }
    void setBounds(Rect bounds);
    Point center() const { return m_frame.center(); }
    void setCenter(Point center);

    // The tree. Subviews are in order, back to front.
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    void addSubview(std::shared_ptr<View> view); // on top; moves it from its earlier superview
    void insertSubview(std::shared_ptr<View> view, std::size_t index); // index clamped to the count
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const; // true for the view itself
    // The topmost ancestor (the window, when the tree is in one); the view itself when it has
    // no superview.
    View* rootView();
    const View* rootView() const;
    std::shared_ptr<View> viewWithTag(long tag); // this view or the first descendant, depth first

    // Tree hooks for subclasses; the default bodies do nothing.
    virtual void didAddSubview(View& subview) {}
    virtual void willRemoveSubview(View& subview) {}
    virtual void didMoveToSuperview() {}

    // Appearance.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    // The model value; inside an animation block the change animates (presentationAlpha).
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    double presentationAlpha() const;
    // None is transparent.
    std::optional<Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // The layer's masksToBounds.
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }

    // The backing layer, made on first use by makeLayer(); a render view overrides makeLayer
    // to return a MetalLayer, so its layer is always one.
    std::shared_ptr<Layer> layer() const;
    virtual std::shared_ptr<Layer> makeLayer() const { return Layer::make(); }

    // Point and rect conversion between any two views of one tree; nullptr stands for the root's
    // coordinates.
    Point convertPoint(Point point, const View* to) const;
    Point convertPointToView(Point point, const View* to) const { return convertPoint(point, to); }
    Point convertPointFromView(Point point, const View* from) const;
    Rect convertRect(Rect rect, const View* to) const;
    Rect convertRectFromView(Rect rect, const View* from) const;

    // Hit testing, with the point in this view's coordinates. pointInside: bounds contain it.
    // hitTest: nullptr when the view is hidden, has alpha below 0.01, takes no user interaction
    // or does not contain the point; else the deepest subview, front to back, that answers,
    // or this view.
    virtual bool pointInside(Point point) const;
    virtual std::shared_ptr<View> hitTest(Point point);

    // Layout pass. layoutIfNeeded() on any view lays out the whole tree from its root: the
    // installed constraint solver (if any) runs first, then layoutSubviews() top-down on every
    // view that needs layout. setFrame/setBounds with a changed size mark the view. Called
    // from within a pass (a layoutSubviews), it lays out only the view's own subtree.
    void setNeedsLayout(); // marks the view and its ancestors
    bool needsLayout() const { return m_needsLayout; }
    // Whether the view or any view below it is marked (a pass that gave up leaves a subview marked).
    bool subtreeNeedsLayout() const;
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    static void setConstraintSolver(std::function<void(View& root)> solver);
    static std::function<void(View& root)> constraintSolver();

    // Display pass: drawRect draws the view's own content into GraphicsContext::current(),
    // in bounds coordinates.
    void setNeedsDisplay()
    {
        m_needsDisplay = true;
        DisplayChanges::note();
    }
    bool needsDisplay() const { return m_needsDisplay; }
    void clearNeedsDisplay() { m_needsDisplay = false; }
    virtual void drawRect(const Rect& rect) {}

    // Safe area: set on a root (or any view, which then stops inheriting); other views inherit
    // the part of their superview's unsafe margins they overlap.
    EdgeInsets safeAreaInsets() const;
    void setSafeAreaInsets(EdgeInsets insets);
    void clearSafeAreaInsets(); // inherit again
    Rect safeAreaRect() const { return bounds().inset(safeAreaInsets()); }

    // Intrinsic size, hugging and compression resistance for the constraint solver.
    static constexpr double noIntrinsicMetric = -1;
    virtual Size intrinsicContentSize() const { return {noIntrinsicMetric, noIntrinsicMetric}; }
    void invalidateIntrinsicContentSize();
    std::uint64_t intrinsicContentSizeVersion() const { return m_intrinsicVersion; }
    double contentHuggingPriority(Axis axis) const;
    void setContentHuggingPriority(double priority, Axis axis);
    double contentCompressionResistancePriority(Axis axis) const;
    void setContentCompressionResistancePriority(double priority, Axis axis);
    virtual Size sizeThatFits(Size size) const { return m_frame.size; }
    void sizeToFit();

    // Gesture recognisers, in the order added.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

    // The responder chain: the owning view controller when this is its root view, else the
    // superview.
    void setOwningViewController(std::weak_ptr<Responder> controller) { m_owningViewController = std::move(controller); }
    std::shared_ptr<Responder> owningViewController() const { return m_owningViewController.lock(); }
    std::shared_ptr<Responder> nextResponder() const override;

    // Alpha animations (see ViewAnimation).
    static void animate(double duration, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, AnimationOptions options, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});

    virtual std::string description() const;

protected:
    View() = default;
    explicit View(Rect frame);

    // Build steps of a subclass, run by create<T>() once the view is owned.
    virtual void build() {}

private:
    void layoutPass();
    void markSubtreeNeedsLayout();
    void resizedNeedsLayout();

    Rect m_frame;
    Point m_boundsOrigin;
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    bool m_hidden{false};
    double m_alpha{1.0};
    std::optional<Color> m_backgroundColor;
    bool m_userInteractionEnabled{true};
    long m_tag{0};
    mutable std::shared_ptr<Layer> m_layer;
    bool m_needsLayout{true};
    bool m_needsDisplay{true};
    std::optional<EdgeInsets> m_safeAreaInsets;
    std::uint64_t m_intrinsicVersion{0};
    double m_huggingHorizontal{250};
    double m_huggingVertical{250};
    double m_compressionHorizontal{750};
    double m_compressionVertical{750};
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    std::weak_ptr<Responder> m_owningViewController;
};

} // namespace ui
