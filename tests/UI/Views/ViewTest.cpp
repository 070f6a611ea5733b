/*
 * Exercises the View tree API: subview order and moving views between parents, weak superviews and
 * owned subviews, the layer kind a class asks for and clipping, the build step run by create, the
 * responder chain, the layout pass with its pluggable constraint solver and eight-pass limit,
 * safe-area insets and intrinsic-size defaults. The tags and tagged helpers turn subview order
 * into comparable lists of numbers. Small test-only subclasses override one hook each to count
 * calls or push names into a log vector owned by the test. The constraint solver is set through
 * static View calls, so the layout test saves the installed one first and reinstalls it at the
 * end.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Platform/UI/Views/View.h"

#include <string>
#include <vector>

using namespace ui;

namespace {

// Lists the tags of the direct subviews in stored order; index 0 is the back, as insertSubview at
// 0 and bringSubviewToFront show.
std::vector<long> tags(const View& view)
{
    std::vector<long> out;
    for (const auto& v : view.subviews())
        out.push_back(v->tag());
    return out;
}

// Builds a default view carrying the given tag, so order checks can compare plain numbers.
std::shared_ptr<View> tagged(long tag)
{
    auto v = View::make();
    v->setTag(tag);
    return v;
}

} // namespace

TEST(ViewTest, SubviewsKeepTheirOrderAndMoveBetweenParents)
{
    auto root = View::make();
    auto a = tagged(1), b = tagged(2), c = tagged(3);
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 is the back, so c goes under a and b: 3, 1, 2.
    root->insertSubview(c, 0);
    EXPECT_EQ(tags(*root), (std::vector<long>{3, 1, 2}));
    root->addSubview(c); // adding again moves it on top
    EXPECT_EQ(tags(*root), (std::vector<long>{1, 2, 3}));
    // a is first taken out, leaving 2, 3, so the out-of-range index lands at the end: 2, 3, 1.
    root->insertSubview(a, 99); // clamped
    EXPECT_EQ(tags(*root), (std::vector<long>{2, 3, 1}));
    // From 2, 3, 1, a moves to just below b, giving 1, 2, 3.
    root->insertSubviewBelow(a, b.get());
    EXPECT_EQ(tags(*root), (std::vector<long>{1, 2, 3}));
    // c to the back gives 3, 1, 2, then a to the front gives 3, 2, 1.
    root->sendSubviewToBack(c.get());
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(tags(*root), (std::vector<long>{3, 2, 1}));

    auto other = View::make();
    other->addSubview(b); // taken from its earlier parent
    // Only 3 and 1 are left in root, in their earlier order.
    EXPECT_EQ(tags(*root), (std::vector<long>{3, 1}));
    EXPECT_EQ(b->superview(), other);

    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
    b->removeFromSuperview(); // without a superview: nothing happens

    // A view never contains itself or one of its ancestors.
    a->addSubview(b);
    // b's ancestors are now a and root, so this and the next call are expected to be refused,
    // leaving b with no subviews.
    b->addSubview(root);
    b->addSubview(b);
    EXPECT_TRUE(b->subviews().empty());
    // rootView walks up from b through a to root.
    EXPECT_EQ(b->rootView(), root.get());
    EXPECT_TRUE(b->isDescendantOfView(root.get()));
    EXPECT_FALSE(root->isDescendantOfView(b.get()));
}

TEST(ViewTest, SuperviewIsWeakAndSubviewsAreOwned)
{
    auto child = View::make();
    std::weak_ptr<View> weakParent;
    {
        auto parent = View::make();
        weakParent = parent;
        parent->addSubview(child);
        EXPECT_EQ(child->superview(), parent);
    }
    // The parent local held the only strong reference, so the parent is freed once its scope ends
    // and the child's superview then reads as null.
    EXPECT_TRUE(weakParent.expired());
    EXPECT_EQ(child->superview(), nullptr);

    std::weak_ptr<View> weakChild;
    auto parent = View::make();
    {
        auto owned = View::make();
        weakChild = owned;
        parent->addSubview(owned);
    }
    // The parent's subview list alone keeps the view alive after its local went out of scope.
    EXPECT_FALSE(weakChild.expired());
    // Removing the view drops the parent's strong reference, which was the last one.
    weakChild.lock()->removeFromSuperview();
    EXPECT_TRUE(weakChild.expired());
}

namespace {
// Asks for a MetalLayer, to check that the layer kind follows the view class.
class RenderLikeView : public View {
protected:
    // Constructors stay protected; instances come from View::create.
    RenderLikeView() = default;

public:
    std::shared_ptr<Layer> makeLayer() const override { return MetalLayer::make(); }
};

// Records the weak self seen inside build and how many times build ran.
class BuiltView : public View {
public:
    std::weak_ptr<View> selfAtBuild;
    int builds{0};

protected:
    BuiltView() = default;
    void build() override
    {
        View::build();
        // weakView is expected to point at this view already, because create runs build after the
        // view is owned by a shared_ptr.
        selfAtBuild = weakView();
        ++builds;
    }
};
} // namespace

TEST(ViewTest, LayerFollowsTheViewClassAndCarriesClipping)
{
    auto plain = View::make();
    // A plain View's layer is not a MetalLayer.
    EXPECT_EQ(std::dynamic_pointer_cast<MetalLayer>(plain->layer()), nullptr);
    EXPECT_EQ(plain->layer(), plain->layer()); // made once

    auto render = View::create<RenderLikeView>();
    // The checks below read the settings a MetalLayer has when made for a view.
    auto metal = std::dynamic_pointer_cast<MetalLayer>(render->layer());
    ASSERT_NE(metal, nullptr);
    EXPECT_TRUE(metal->framebufferOnly());
    EXPECT_FALSE(metal->wantsExtendedDynamicRangeContent());
    EXPECT_EQ(metal->contentsGravity(), ContentsGravity::resize);
    EXPECT_EQ(metal->contentsScale(), 1.0);

    // clipsToBounds and the layer's masksToBounds are one setting, seen from either side.
    plain->setClipsToBounds(true);
    EXPECT_TRUE(plain->layer()->masksToBounds());
    plain->layer()->setMasksToBounds(false);
    EXPECT_FALSE(plain->clipsToBounds());
}

TEST(ViewTest, CreateRunsBuildStepsOnceTheViewIsOwned)
{
    auto view = View::create<BuiltView>();
    // build runs exactly once, and the weak self taken during it locks to the same view.
    EXPECT_EQ(view->builds, 1);
    EXPECT_EQ(view->selfAtBuild.lock(), view);
}

namespace {
// Plays the owning controller: any Responder can be put into the chain. log must be set before a
// touch arrives, since it is written through without a check.
struct Recorder : Responder {
    std::vector<std::string>* log{nullptr};
    void touchesBegan(const std::vector<Touch>& touches) override { log->push_back("controller"); }
};

// Handles touchesBegan itself instead of forwarding it, so it ends the chain.
class Handling : public View {
protected:
    Handling() = default;

public:
    std::vector<std::string>* log{nullptr};
    void touchesBegan(const std::vector<Touch>& touches) override { log->push_back("handling"); }
};
} // namespace

TEST(ViewTest, ResponderChainGoesToTheOwningControllerThenTheSuperview)
{
    std::vector<std::string> log;
    auto window = View::create<Handling>();
    window->log = &log;
    auto controllerRoot = View::make();
    auto leaf = View::make();
    window->addSubview(controllerRoot);
    controllerRoot->addSubview(leaf);

    // With no owning controller, the next responder is the superview.
    EXPECT_EQ(leaf->nextResponder(), controllerRoot);
    EXPECT_EQ(controllerRoot->nextResponder(), window);
    // leaf and controllerRoot are plain Views, so the touch is forwarded up until window handles
    // it.
    leaf->touchesBegan({Touch{}});
    EXPECT_EQ(log, (std::vector<std::string>{"handling"})); // unhandled touches go up

    auto controller = std::make_shared<Recorder>();
    controller->log = &log;
    // The owning controller is placed between controllerRoot and its superview in the chain.
    controllerRoot->setOwningViewController(controller);
    EXPECT_EQ(controllerRoot->nextResponder(), controller);
    leaf->touchesBegan({Touch{}});
    EXPECT_EQ(log.back(), "controller");

    controller.reset(); // held weakly: the chain falls back to the superview
    EXPECT_EQ(controllerRoot->nextResponder(), window);
}

namespace {
// Logs its name on each layoutSubviews; layOutFirst lets a test start a nested pass from inside
// this view's pass.
class Laying : public View {
protected:
    Laying() = default;

public:
    std::vector<std::string>* log{nullptr};
    std::string name;
    View* layOutFirst{nullptr}; // laid out from inside this view's pass
    void layoutSubviews() override
    {
        log->push_back(name);
        if (layOutFirst)
            layOutFirst->layoutIfNeeded();
    }
};
} // namespace

TEST(ViewTest, LayoutPassRunsTheSolverThenLayoutSubviewsTopDown)
{
    std::vector<std::string> log;
    auto make = [&](std::string name) {
        auto v = View::create<Laying>();
        v->log = &log;
        v->name = std::move(name);
        return v;
    };
    auto root = make("root");
    auto mid = make("mid");
    auto leaf = make("leaf");
    auto sibling = make("sibling");
    root->addSubview(mid);
    mid->addSubview(leaf);
    root->addSubview(sibling);

    // Saves the solver shared by all views so it can be reinstalled at the end of the test.
    const auto installed = View::constraintSolver();
    View* solvedRoot = nullptr;
    // The solver receives the root of the tree being laid out, whichever view started the pass.
    View::setConstraintSolver([&](View& r) {
        solvedRoot = &r;
        log.push_back("solver");
        leaf->setFrame({0, 0, 10, 10}); // a size change marks the leaf (and its ancestors)
    });
    leaf->layoutIfNeeded(); // from any view: the whole tree from its root
    EXPECT_EQ(solvedRoot, root.get());
    // The solver runs before any layoutSubviews, then views are laid out top-down, depth first, in
    // subview order.
    EXPECT_EQ(log, (std::vector<std::string>{"solver", "root", "mid", "leaf", "sibling"}));

    log.clear();
    root->layoutIfNeeded(); // the solver runs; the same frame again marks nothing
    EXPECT_EQ(log, (std::vector<std::string>{"solver"}));

    // An empty function installs no solver, so only layoutSubviews calls are logged.
    View::setConstraintSolver({});
    log.clear();
    sibling->setFrame({5, 5, 10, 10});   // resized
    leaf->setFrame({20, 20, 10, 10});    // moved only
    root->layoutIfNeeded();
    // Only a size change marks a view: sibling's resize marks it and root, while leaf's move marks
    // nothing, so mid and leaf are skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "sibling"}));

    log.clear();
    // Invalidating the intrinsic size marks leaf and its ancestors, but not sibling.
    leaf->invalidateIntrinsicContentSize();
    root->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"root", "mid", "leaf"}));
    EXPECT_FALSE(leaf->needsLayout());

    // A pass started from inside a layoutSubviews lays out that subtree only, once.
    View::setConstraintSolver([&](View&) { log.push_back("solver"); });
    // mid will call leaf->layoutIfNeeded from inside its own layoutSubviews.
    mid->layOutFirst = leaf.get();
    log.clear();
    mid->setFrame({0, 0, 50, 50});
    leaf->setFrame({0, 0, 20, 20});
    leaf->layoutIfNeeded();
    // The nested call reruns neither the solver nor root, and leaf is not laid out again when the
    // outer pass reaches it.
    EXPECT_EQ(log, (std::vector<std::string>{"solver", "root", "mid", "leaf"}));
    // Reinstalls the solver saved at the start.
    View::setConstraintSolver(installed);
}

namespace {
// Marks itself again in every layoutSubviews: its layout never settles.
class Restless : public View {
protected:
    Restless() = default;

public:
    int layouts{0};
    // Counts each pass and marks itself again, so every pass leaves it needing layout.
    void layoutSubviews() override
    {
        ++layouts;
        setNeedsLayout();
    }
};
} // namespace

TEST(ViewTest, LayoutThatNeverSettlesStopsAfterEightPassesAndLogsTheViewsLeft)
{
    auto root = View::make({0, 0, 100, 100});
    auto settled = View::make({0, 0, 10, 10});
    auto restless = View::create<Restless>();
    root->addSubview(settled);
    root->addSubview(restless);

    // Collects log lines written while it is alive.
    foundation::Log::Capture capture;
    root->layoutIfNeeded();
    // The pass loop stops after eight rounds even though the view is still marked.
    EXPECT_EQ(restless->layouts, 8);
    const auto lines = capture.lines();
    // Exactly one line is logged for the whole pass, however many views are still marked.
    ASSERT_EQ(lines.size(), 1u);
    // The restless view and its ancestor are left needing layout; the settled one is not named.
    EXPECT_EQ(lines[0], "Layout gave up after 8 passes; still needing layout: " + root->description() + ", " +
                            restless->description());

    // A layout that settles logs nothing.
    capture.clear();
    // A tree whose views need no further layout settles within the limit.
    auto calm = View::make({0, 0, 100, 100});
    calm->addSubview(View::make({0, 0, 10, 10}));
    calm->layoutIfNeeded();
    EXPECT_TRUE(capture.lines().empty());
}

namespace {
// Sizes its child from a value that moves on every call, as a slider does while its value
// animates.
class Following : public View {
protected:
    Following() = default;
    // Adds the child during build, so it is in the tree once create returns.
    void build() override { addSubview(child); }

public:
    // The child starts at 1 x 1; each layout sets its width to 10 plus the layout count, so the
    // first pass gives 11.
    std::shared_ptr<View> child = View::make({0, 0, 1, 1});
    int layouts{0};
    void layoutSubviews() override
    {
        ++layouts;
        child->setFrame({0, 0, 10.0 + layouts, 4});
    }
};
} // namespace

TEST(ViewTest, AViewResizedWithinAPassIsLaidOutInThatPassWithoutRerunningItsAncestors)
{
    auto root = View::make({0, 0, 100, 100});
    auto following = View::create<Following>();
    root->addSubview(following);
    // The size change marks following and its ancestors, so root's pass reaches it.
    following->setFrame({0, 0, 50, 20});

    foundation::Log::Capture capture;
    root->layoutIfNeeded();
    // The child's resize during the pass is handled in that same pass, so following's
    // layoutSubviews runs once rather than again.
    EXPECT_EQ(following->layouts, 1);
    EXPECT_EQ(following->child->frame().size.width, 11);
    EXPECT_FALSE(following->needsLayout());
    EXPECT_FALSE(following->child->needsLayout());
    // The streamed message is evaluated only when the check fails, that is when lines exist, so
    // element 0 is read only then.
    EXPECT_TRUE(capture.lines().empty()) << capture.lines()[0];

    // Outside a pass a resize still marks the ancestors, so the next pass finds it.
    following->child->setFrame({0, 0, 30, 4});
    EXPECT_TRUE(root->needsLayout());
}

TEST(ViewTest, SafeAreaIsSetOnTheRootAndInheritedInward)
{
    auto root = View::make({0, 0, 400, 800});
    // 44 points at the top and 34 at the bottom of the 800-point height.
    root->setSafeAreaInsets({44, 0, 34, 0});
    auto full = View::make({0, 0, 400, 800});
    auto middle = View::make({0, 100, 400, 600});
    auto top = View::make({10, 20, 100, 100});
    auto nested = View::make({0, 0, 50, 50});
    root->addSubview(full);
    root->addSubview(middle);
    root->addSubview(top);
    top->addSubview(nested);

    struct Case {
        const View* view;
        EdgeInsets insets;
    };
    // top spans y 20 to 120 and overlaps the 0 to 44 margin by 24; middle spans 100 to 700, clear
    // of both 0 to 44 and 766 to 800; nested sits at top's origin and keeps its 24.
    const Case cases[] = {
        {full.get(), {44, 0, 34, 0}},
        {middle.get(), {0, 0, 0, 0}},   // clear of both margins
        {top.get(), {24, 0, 0, 0}},     // overlaps 24 points of the top margin
        {nested.get(), {24, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.view->safeAreaInsets(), c.insets) << c.view->description();
    // With 24 points taken at the top, the safe rect of the 100 x 100 view starts at y 24 and is
    // 76 high.
    EXPECT_EQ(top->safeAreaRect(), Rect(0, 24, 100, 76));
    // A view without a root that set insets reports zero insets.
    EXPECT_EQ(View::make()->safeAreaInsets(), EdgeInsets{});
}

TEST(ViewTest, IntrinsicSizeAndPriorityDefaults)
{
    auto v = View::make();
    // Defaults: no intrinsic metric on either axis, hugging 250 and compression resistance 750.
    EXPECT_EQ(v->intrinsicContentSize(), (Size{View::noIntrinsicMetric, View::noIntrinsicMetric}));
    EXPECT_EQ(v->contentHuggingPriority(Axis::horizontal), 250);
    EXPECT_EQ(v->contentCompressionResistancePriority(Axis::vertical), 750);
    v->setContentHuggingPriority(1000, Axis::vertical);
    EXPECT_EQ(v->contentHuggingPriority(Axis::vertical), 1000);
    // Priorities are kept per axis: setting vertical leaves horizontal at 250.
    EXPECT_EQ(v->contentHuggingPriority(Axis::horizontal), 250);
    const auto version = v->intrinsicContentSizeVersion();
    // Invalidating changes the version number, which lets a layout notice a new intrinsic size.
    v->invalidateIntrinsicContentSize();
    EXPECT_NE(v->intrinsicContentSizeVersion(), version);
}
