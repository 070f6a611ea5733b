/*
 * Tests the view layout layer from end to end. Constraints are made with make or update on views
 * in a small tree and solved by layoutIfNeeded on the root. Each result is checked as a frame
 * relative to the view's superview. The cases cover relations between edges, centres and sizes
 * with offsets, multipliers and priorities, and intrinsic content sizes against hugging and
 * compression resistance. They also cover remaking and updating constraint sets, conflicts that
 * are logged and left out, malformed lines that throw, and constraints whose views die or move
 * between trees. Each test builds its own views, so no state is shared between tests.
 */
#include "Platform/Foundation/Log.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Views/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace layout;
using ui::Rect;
using ui::Size;
using ui::View;

namespace {

// A view with a content size of its own, like a label or an image view.
class SizedView : public View {
protected:
    // Protected, so instances are made through make, which goes through View::create.
    SizedView() = default;

public:
    // The size is stored after creation. It is what intrinsicContentSize reports to layout until
    // setContentSize changes it.
    static std::shared_ptr<SizedView> make(Size size)
    {
        auto view = View::create<SizedView>();
        view->m_size = size;
        return view;
    }
    Size intrinsicContentSize() const override { return m_size; }
    // The invalidation after the store lets the next layout pass read the new size. The last part
    // of IntrinsicSizesHoldAtHuggingAndCompressionPriorities depends on it: the label grows from
    // 120 × 30 to 60 × 20 content and moves from (280, 270) to (340, 280).
    void setContentSize(Size size)
    {
        m_size = size;
        invalidateIntrinsicContentSize();
    }

private:
    // A dimension set to View::noIntrinsicMetric is left to constraints. The bar in
    // NestedAndSiblingConstraintsLayOutTogether gets its width that way and its height of 4 from
    // content.
    Size m_size;
};

// A root 1000 × 1000 holding `parent`, a plain view placed by frame away from the origin, so
// that frames relative to the superview and root coordinates differ.
struct Tree {
    // The root has no constraints of its own, and the tests expect it to keep this frame through
    // layout.
    std::shared_ptr<View> root = View::make({0, 0, 1000, 1000});
    // Placed at (50, 60) by frame, without constraints. Children's expected frames are relative to
    // it, so a result given in root coordinates would be off by 50 and 60.
    std::shared_ptr<View> parent = View::make({50, 60, 400, 300});

    // The parent must be in the root's tree, because layout() starts its pass from the root.
    Tree() { root->addSubview(parent); }

    // Adds a view under parent. Any constraints made on it replace the given frame, while an
    // unconstrained child keeps the frame it was given.
    std::shared_ptr<View> child(Rect frame = {})
    {
        auto view = View::make(frame);
        parent->addSubview(view);
        return view;
    }
    // One pass from the root lays out every level of the tree. Tests call it again after each
    // change they make.
    void layout() { root->layoutIfNeeded(); }
};

// Compares all four components within 1e-9, so halves such as 37.5 are checked exactly while tiny
// rounding still passes. `what` names the case in any failure message.
void expectFrame(const View& view, Rect expected, const std::string& what = {})
{
    const Rect f = view.frame();
    EXPECT_NEAR(f.origin.x, expected.origin.x, 1e-9) << what;
    EXPECT_NEAR(f.origin.y, expected.origin.y, 1e-9) << what;
    EXPECT_NEAR(f.size.width, expected.size.width, 1e-9) << what;
    EXPECT_NEAR(f.size.height, expected.size.height, 1e-9) << what;
}

} // namespace

TEST(Layout, RelationsOfThePlayerViews)
{
    // Each case runs its block on a fresh tree whose parent is resized to parentSize. `expected`
    // is the child's frame in the parent's coordinates.
    struct Case {
        const char* name;
        Size parentSize;
        std::function<void(ConstraintMaker&, View& parent)> block;
        Rect expected;
    };
    // Worked example for "bottom = parent bottom x 0.85": the parent's bottom in its own
    // coordinates is 300, so the child's bottom is 255, and with height 10 its top is 245. The
    // width, 0.9 × 400 = 360, is centred on 200 and so starts at 20.
    const std::vector<Case> cases{
        {"edges equal", {400, 300}, [](ConstraintMaker& m, View& p) { m.edges().equalTo(p); }, {0, 0, 400, 300}},
        {"edges with offsets", {400, 300},
         [](ConstraintMaker& m, View& p) {
             m.left().equalTo(leftOf(p));
             m.right().equalTo(rightOf(p));
             m.top().equalTo(topOf(p)).offset(100);
             m.bottom().equalTo(bottomOf(p)).offset(-100);
         },
         {0, 100, 400, 100}},
        {"bottom = parent bottom x 0.85", {400, 300},
         [](ConstraintMaker& m, View& p) {
             m.bottom().equalTo(bottomOf(p)).multipliedBy(0.85);
             m.centerX().equalTo(p);
             m.width().equalTo(p).multipliedBy(0.9);
             m.height().equalTo(10);
         },
         {20, 245, 360, 10}},
        {"centre with offset", {400, 300},
         [](ConstraintMaker& m, View& p) {
             // offset(20) on the centre moves both axes. The centre becomes (220, 170), and with
             // size 50 × 40 the origin is (195, 150).
             m.center().equalTo(p).offset(20);
             m.size().equalTo(Size{50, 40});
         },
         {195, 150, 50, 40}},
        {"top with offset, centre X, size constant", {400, 300},
         [](ConstraintMaker& m, View& p) {
             m.top().equalTo(topOf(p)).offset(10);
             m.centerX().equalTo(centerXOf(p));
             m.width().height().equalTo(48);
         },
         {176, 10, 48, 48}},
        {"numbers place against the superview", {400, 300},
         [](ConstraintMaker& m, View&) {
             // Bare numbers are measured from the superview's matching edge. Left and top at 8 and
             // right and bottom at -8 leave 400 - 16 = 384 by 300 - 16 = 284.
             m.left().top().equalTo(8);
             m.right().bottom().equalTo(-8);
         },
         {8, 8, 384, 284}},
        {"proportional size below its caps", {400, 300},
         [](ConstraintMaker& m, View& p) {
             m.center().equalTo(p);
             // At 400 × 300 the high-priority wishes give 0.65 × 400 = 260 and 0.75 × 300 = 225.
             // Both are under their required caps, so they hold, and centring on (200, 150) puts
             // the origin at (70, 37.5).
             m.width().equalTo(p).multipliedBy(0.65).priority(Priority::high);
             m.width().lessThanOrEqualTo(800);
             m.height().equalTo(p).multipliedBy(0.75).priority(Priority::high);
             m.height().lessThanOrEqualTo(600);
         },
         {70, 37.5, 260, 225}},
        {"proportional size held by its caps", {2000, 1000},
         [](ConstraintMaker& m, View& p) {
             m.center().equalTo(p);
             // At 2000 × 1000 the wishes would give 1300 and 750. The required caps of 800 and 600
             // beat Priority::high, and centring on (1000, 500) puts the origin at (600, 200).
             m.width().equalTo(p).multipliedBy(0.65).priority(Priority::high);
             m.width().lessThanOrEqualTo(800);
             m.height().equalTo(p).multipliedBy(0.75).priority(Priority::high);
             m.height().lessThanOrEqualTo(600);
         },
         {600, 200, 800, 600}},
        {"at least over a weaker proportional size", {400, 300},
         [](ConstraintMaker& m, View& p) {
             // The low-priority wish for 0.25 × 400 = 100 loses to the required width >= 200.
             // dividedBy(2) halves the parent's 300 to 150.
             m.width().equalTo(p).multipliedBy(0.25).priority(Priority::low);
             m.width().greaterThanOrEqualTo(200);
             m.left().top().equalTo(p);
             m.height().equalTo(heightOf(p)).dividedBy(2);
         },
         {0, 0, 200, 150}},
    };
    for (const Case& c : cases) {
        Tree tree;
        // Every case keeps the same parent origin and varies only the size.
        tree.parent->setFrame({50, 60, c.parentSize.width, c.parentSize.height});
        // A non-empty starting frame shows that the constraints replace every part of it.
        auto view = tree.child({1, 2, 3, 4});
        // The case's block gets the parent by reference, as the view the child is related to.
        make(view, [&](ConstraintMaker& m) { c.block(m, *tree.parent); });
        tree.layout();
        expectFrame(*view, c.expected, c.name);
        // The parent has no constraints of its own, so solving its child must leave the parent's
        // frame as it was set.
        expectFrame(*tree.parent, {50, 60, c.parentSize.width, c.parentSize.height}, c.name);
    }
}

TEST(Layout, NestedAndSiblingConstraintsLayOutTogether)
{
    // The level indicator's shape: the layer places it (centre X, top + 10, width >= 200) and
    // its icon's constraints give it its height (6 + 22 + 8); a bar sits right of the icon.
    Tree tree;
    auto indicator = tree.child();
    auto icon = View::make();
    // This view has no intrinsic width and an intrinsic height of 4. Its width comes from its left
    // and right constraints, and its height from its content.
    auto bar = SizedView::make({View::noIntrinsicMetric, 4});
    indicator->addSubview(icon);
    indicator->addSubview(bar);
    // The width is only bounded below, and nothing pushes it past 200. Centred on the parent's
    // 200, it starts at 100.
    make(indicator, [&](ConstraintMaker& m) {
        m.centerX().equalTo(tree.parent);
        m.top().equalTo(topOf(tree.parent)).offset(10);
        m.width().greaterThanOrEqualTo(200);
    });
    // The indicator has no height constraint of its own. The icon's top inset 6, height 22 and
    // bottom inset 8 give it 6 + 22 + 8 = 36.
    make(icon, [&](ConstraintMaker& m) {
        m.left().equalTo(leftOf(indicator)).offset(6);
        m.top().equalTo(topOf(indicator)).offset(6);
        m.bottom().equalTo(bottomOf(indicator)).offset(-8);
        m.size().equalTo(Size{22, 22});
    });
    // The bar's left is the icon's right, 28, plus 8, which is 36. Its right is 200 - 8 = 192, so
    // its width is 156. Centred on the indicator's 18 with height 4, its top is 16.
    make(bar, [&](ConstraintMaker& m) {
        m.left().equalTo(rightOf(icon)).offset(8);
        m.right().equalTo(rightOf(indicator)).offset(-8);
        m.centerY().equalTo(centerYOf(indicator));
    });
    // A single pass from the root solves the constraints of all three levels together.
    tree.layout();
    expectFrame(*indicator, {100, 10, 200, 36}, "indicator");
    expectFrame(*icon, {6, 6, 22, 22}, "icon, relative to the indicator");
    expectFrame(*bar, {36, 16, 156, 4}, "bar, relative to the indicator");

    // Buttons in a row, each placed from its neighbour.
    Tree row;
    auto fullscreen = row.child();
    auto caption = row.child();
    // The right edge at 400 - 20 = 380 with width 48 puts fullscreen at x 332.
    make(fullscreen, [&](ConstraintMaker& m) {
        m.width().height().equalTo(48);
        m.top().equalTo(topOf(row.parent)).offset(24);
        m.right().equalTo(rightOf(row.parent)).offset(-20);
    });
    // caption's right edge is fullscreen's left, 332, minus 10, which is 322, so x = 274. It is
    // centred on fullscreen's centre Y and shares its size, so it also has top 24.
    make(caption, [&](ConstraintMaker& m) {
        m.size().equalTo(fullscreen);
        m.centerY().equalTo(centerYOf(fullscreen));
        m.right().equalTo(leftOf(fullscreen)).offset(-10);
    });
    row.layout();
    expectFrame(*fullscreen, {332, 24, 48, 48}, "fullscreen");
    expectFrame(*caption, {274, 24, 48, 48}, "caption");
}

TEST(Layout, ViewsWithoutConstraintsKeepTheirFrames)
{
    Tree tree;
    // placed and inner have frames but no constraints. They, and the root, must come out of layout
    // unchanged.
    auto placed = tree.child({5, 6, 70, 80});
    auto inner = View::make({1, 2, 3, 4});
    placed->addSubview(inner);
    // constrained is placed's sibling, so inner's edges reach it through placed's frame and its
    // shifted bounds.
    auto constrained = tree.child();
    // Constrained to an unconstrained view inside a scrolled one: placed's bounds origin
    // shifts its content.
    placed->setBounds({10, 0, 70, 80});
    // constrained sits at inner's bottom-right corner and takes inner's 3 × 4 size.
    make(constrained, [&](ConstraintMaker& m) {
        m.left().equalTo(rightOf(inner));
        m.top().equalTo(bottomOf(inner));
        m.size().equalTo(inner);
    });
    tree.layout();
    expectFrame(*placed, {5, 6, 70, 80}, "placed");
    expectFrame(*inner, {1, 2, 3, 4}, "inner");
    expectFrame(*tree.root, {0, 0, 1000, 1000}, "root");
    // inner's bottom-right in the parent: 5 + (1 + 3 - 10), 6 + (2 + 4).
    expectFrame(*constrained, {-1, 12, 3, 4}, "constrained");
}

TEST(Layout, IntrinsicSizesHoldAtHuggingAndCompressionPriorities)
{
    struct Case {
        const char* name;
        std::function<void(ConstraintMaker&, View& parent)> block;
        double expectedWidth;
    };
    // Each case adds its lines to a 120 × 30 label pinned 8 from the left and centred vertically
    // at 150 - 15 = 135. expectedWidth is what the 120-wide content becomes.
    const std::vector<Case> cases{
        {"its own size without size constraints", [](ConstraintMaker&, View&) {}, 120},
        {"a required size overrides it", [](ConstraintMaker& m, View& p) { m.width().equalTo(p).multipliedBy(0.9); }, 360},
        {"a stretch above hugging wins",
         [](ConstraintMaker& m, View& p) { m.right().equalTo(rightOf(p)).offset(-8).priority(Priority::medium); }, 384},
        {"a stretch below hugging loses",
         [](ConstraintMaker& m, View& p) { m.right().equalTo(rightOf(p)).offset(-8).priority(100); }, 120},
        {"a squeeze below compression resistance loses",
         [](ConstraintMaker& m, View&) { m.width().lessThanOrEqualTo(50).priority(Priority::medium); }, 120},
        {"a required squeeze wins", [](ConstraintMaker& m, View&) { m.width().lessThanOrEqualTo(50); }, 50},
    };
    // When the stretch wins, a right edge at 400 - 8 = 392 with the left at 8 gives width 384.
    // Together the cases place hugging above priority 100 and below Priority::medium, and
    // compression resistance above Priority::medium.
    for (const Case& c : cases) {
        Tree tree;
        auto label = SizedView::make({120, 30});
        tree.parent->addSubview(label);
        make(label, [&](ConstraintMaker& m) {
            m.left().equalTo(leftOf(tree.parent)).offset(8);
            m.centerY().equalTo(tree.parent);
            c.block(m, *tree.parent);
        });
        tree.layout();
        expectFrame(*label, {8, 135, c.expectedWidth, 30}, c.name);
    }

    // A new content size is picked up in the next pass.
    Tree tree;
    auto label = SizedView::make({120, 30});
    tree.parent->addSubview(label);
    // Pinned only at the right and bottom, the label takes its size from its content: x = 400 -
    // 120 = 280 and y = 300 - 30 = 270.
    make(label, [&](ConstraintMaker& m) { m.right().bottom().equalTo(tree.parent); });
    tree.layout();
    expectFrame(*label, {280, 270, 120, 30});
    // The next pass reads the new content size and gives x = 400 - 60 = 340 and y = 300 - 20 =
    // 280.
    label->setContentSize({60, 20});
    tree.layout();
    expectFrame(*label, {340, 280, 60, 20}, "after the content size changed");
}

TEST(Layout, MakingAgainReplacesOnlyThatViewsEarlierSet)
{
    Tree tree;
    auto layer = tree.child();
    auto below = tree.child();
    // The returned set is kept so the test can later check that remaking the view uninstalls each
    // of its constraints.
    auto first = make(layer, [&](ConstraintMaker& m) { m.edges().equalTo(tree.parent); });
    // Made on another view, relative to layer: stays when layer is made again.
    make(below, [&](ConstraintMaker& m) {
        // A top at layer's bottom minus 50 with height 50 puts below over the last 50 points of
        // layer. While layer fills the parent, that is y 250.
        m.top().equalTo(bottomOf(layer)).offset(-50);
        m.left().right().equalTo(layer);
        m.height().equalTo(50);
    });
    tree.layout();
    expectFrame(*layer, {0, 0, 400, 300});
    expectFrame(*below, {0, 250, 400, 50});

    // Remaking layer gives it top 100 and bottom 300 - 100 = 200. below is related to layer's
    // bottom and moves to 200 - 50 = 150 without being made again.
    auto second = make(layer, [&](ConstraintMaker& m) {
        m.left().right().equalTo(tree.parent);
        m.top().equalTo(topOf(tree.parent)).offset(100);
        m.bottom().equalTo(bottomOf(tree.parent)).offset(-100);
    });
    tree.layout();
    expectFrame(*layer, {0, 100, 400, 100}, "remade");
    expectFrame(*below, {0, 150, 400, 50}, "follows the remade view");
    for (const auto& c : first)
        EXPECT_FALSE(c->isInstalled());
    // constraintsOf counts the constraints made on a view, not the constraints of other views that
    // refer to it. layer holds only the second set, and below keeps its four lines: top, left,
    // right and height.
    EXPECT_EQ(constraintsOf(*layer).size(), second.size());
    EXPECT_EQ(constraintsOf(*below).size(), 4u);

    // And back, as when the fullscreen controller hands the layers back.
    make(layer, [&](ConstraintMaker& m) { m.edges().equalTo(tree.parent); });
    tree.layout();
    expectFrame(*layer, {0, 0, 400, 300}, "made as at first");
    expectFrame(*below, {0, 250, 400, 50}, "follows again");

    // With no constraints left, layer keeps the frame set next. below is still related to layer
    // and follows it: x 1, width 10, and top 11 - 50 = -39.
    removeConstraints(*layer);
    layer->setFrame({1, 1, 10, 10});
    tree.layout();
    expectFrame(*layer, {1, 1, 10, 10}, "keeps its frame once unconstrained");
    expectFrame(*below, {1, -39, 10, 50}, "follows the frame");
}

TEST(Layout, ConstantsChangeInPlace)
{
    Tree tree;
    auto view = tree.child();
    // made keeps the order of the lines: [0] top, [1] right, [2] width, [3] height.
    auto made = make(view, [&](ConstraintMaker& m) {
        m.top().equalTo(topOf(tree.parent)).offset(24);
        m.right().equalTo(rightOf(tree.parent)).offset(-20);
        m.size().equalTo(Size{48, 48});
    });
    tree.layout();
    expectFrame(*view, {332, 24, 48, 48});

    // Changing a constant in place marks the parent as needing layout, and the next pass moves the
    // top from 24 to 60.
    made[0]->setConstant(60);
    EXPECT_TRUE(tree.parent->needsLayout());
    tree.layout();
    expectFrame(*view, {332, 60, 48, 48}, "setConstant");

    // update() matches the installed constraint and keeps it.
    auto updated = update(view, [&](ConstraintMaker& m) { m.size().equalTo(Size{47, 47}); });
    // update gives back the installed width constraint, made[2], with its new constant. The count
    // therefore stays at four and does not grow to six.
    EXPECT_EQ(updated[0], made[2]);
    EXPECT_EQ(constraintsOf(*view).size(), 4u);
    tree.layout();
    expectFrame(*view, {333, 60, 47, 47}, "update");

    // A resized parent moves the constants of everything pinned to it.
    tree.parent->setFrame({50, 60, 500, 400});
    // The right edge now sits at 500 - 20 = 480, so the 47-wide view starts at 433.
    tree.layout();
    expectFrame(*view, {433, 60, 47, 47}, "parent resized");
}

TEST(Layout, UnsatisfiableRequiredConstraintsAreLoggedAndLeftOut)
{
    // Collects log lines while it lives, so each conflict's report can be counted and searched.
    foundation::Log::Capture log;
    Tree tree;
    auto view = tree.child();
    auto made = make(view, [&](ConstraintMaker& m) {
        // left().top() yields two constraints, so made[2] is width == 100 and made[3] is width ==
        // 200.
        m.left().top().equalTo(tree.parent);
        m.width().equalTo(100);
        m.width().equalTo(200);
        m.height().equalTo(30);
    });
    tree.layout();
    // The earlier required width holds. The later one that conflicts with it is left out and
    // logged once.
    expectFrame(*view, {0, 0, 100, 30});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(".width == 200"), std::string::npos) << log.lines()[0];

    // Not reported again while nothing changes; a change that frees it brings it back.
    tree.layout();
    EXPECT_EQ(log.lines().size(), 1u);
    // Uninstalling width == 100 removes the conflict, so the logged width == 200 now holds.
    made[2]->uninstall();
    tree.layout();
    expectFrame(*view, {0, 0, 200, 30}, "after the conflict went");

    // A constant that breaks the required set is reported too, and the view keeps a layout.
    log.clear();
    // A cap of 250 agrees with width 200 and logs nothing.
    auto capped = update(view, [&](ConstraintMaker& m) { m.width().lessThanOrEqualTo(250); });
    tree.layout();
    EXPECT_TRUE(log.lines().empty());
    // Lowering the cap to 150 breaks the required set. The cap is left out and logged with its new
    // constant, and the width stays 200.
    capped[0]->setConstant(150);
    tree.layout();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(".width <= 150"), std::string::npos) << log.lines()[0];
    expectFrame(*view, {0, 0, 200, 30}, "the capped width is left out");
}

TEST(Layout, RemovingOneOfTwoEqualConstraintsKeepsTheOther)
{
    // The child's left edge is pinned to its parent's twice, against a strong wish to sit at
    // 10 in the root; the parent stands at 100. Either copy alone still pins it.
    for (int removed : {0, 1}) {
        // Built by hand, not with Tree, so that the parent's place comes from constraints: left
        // 100 in the root.
        auto root = View::make({0, 0, 1000, 1000});
        auto parent = View::make();
        auto child = View::make();
        root->addSubview(parent);
        parent->addSubview(child);
        make(parent, [&](ConstraintMaker& m) {
            m.left().equalTo(leftOf(root)).offset(100);
            m.top().equalTo(root);
            m.size().equalTo(Size{400, 300});
        });
        // made[0] and made[1] are the two equal left constraints. The Priority::high wish to sit
        // at or left of 10 in the root loses to them, so the child stays at 0 in the parent.
        auto made = make(child, [&](ConstraintMaker& m) {
            m.left().equalTo(leftOf(parent));
            m.left().equalTo(leftOf(parent));
            m.left().lessThanOrEqualTo(leftOf(root)).offset(10).priority(Priority::high);
            m.top().equalTo(parent);
            m.size().equalTo(Size{50, 50});
        });
        root->layoutIfNeeded();
        expectFrame(*child, {0, 0, 50, 50}, "both copies");
        // Each copy is uninstalled in turn. The remaining copy alone must keep the child at the
        // parent's left edge.
        made[removed]->uninstall();
        root->layoutIfNeeded();
        expectFrame(*child, {0, 0, 50, 50}, "copy " + std::to_string(removed) + " removed");
        expectFrame(*parent, {100, 0, 400, 300});
    }
}

TEST(Layout, ConstraintsFollowTheirViewsLives)
{
    Tree tree;
    auto view = tree.child();
    auto other = tree.child({10, 10, 10, 10});
    auto stranger = View::make({0, 0, 77, 77}); // in no tree of ours yet
    // The view's left and top go to other's (10, 10) and its size is a required 5 × 5. A
    // Priority::high line asks it to match stranger's width of 77.
    make(view, [&](ConstraintMaker& m) {
        m.left().top().equalTo(other);
        m.size().equalTo(Size{5, 5});
        m.width().equalTo(stranger).priority(Priority::high);
    });
    tree.layout();
    expectFrame(*view, {10, 10, 5, 5}, "a view of another tree is not related to");

    // Once stranger joins the tree, the relation takes part in the solve, but the required width
    // of 5 outranks it.
    tree.parent->addSubview(stranger);
    tree.layout();
    expectFrame(*view, {10, 10, 5, 5}, "required size over the weaker relation");
    // The five are left, top, width, height and the width relation to stranger.
    EXPECT_EQ(constraintsOf(*view).size(), 5u);

    // Both related views leave the tree and are released here. After that only the view's size
    // stays constrained, and it keeps its last origin.
    other->removeFromSuperview();
    other.reset();
    stranger->removeFromSuperview();
    stranger.reset();
    tree.layout();
    EXPECT_EQ(constraintsOf(*view).size(), 2u); // those to the dead views are dropped
    expectFrame(*view, {10, 10, 5, 5}, "keeps its place");

    // A constrained view that goes away leaves the tree solvable.
    auto gone = tree.child();
    // gone fills the parent. After it leaves and is released, layout must still solve and leave
    // view's frame alone.
    make(gone, [&](ConstraintMaker& m) { m.edges().equalTo(tree.parent); });
    tree.layout();
    gone->removeFromSuperview();
    gone.reset();
    tree.layout();
    expectFrame(*view, {10, 10, 5, 5});
}

TEST(Layout, MalformedLinesThrowAndChangeNothing)
{
    Tree tree;
    auto view = tree.child();
    // Four edge constraints are in force before the cases. Each failing make must leave exactly
    // these four.
    make(view, [&](ConstraintMaker& m) { m.edges().equalTo(tree.parent); });
    // Each block is malformed in one way. make must throw std::invalid_argument without replacing
    // the earlier set, so layout still fills the parent afterwards.
    const std::vector<std::pair<const char*, MakeBlock>> cases{
        {"no relation", [](ConstraintMaker& m) { m.width(); }},
        {"two relations", [](ConstraintMaker& m) { m.width().equalTo(1).lessThanOrEqualTo(2); }},
        {"position against size", [&](ConstraintMaker& m) { m.left().equalTo(widthOf(tree.parent)); }},
        {"across axes", [&](ConstraintMaker& m) { m.left().equalTo(topOf(tree.parent)); }},
        {"a size for an edge", [](ConstraintMaker& m) { m.edges().equalTo(Size{1, 1}); }},
        {"a null view", [](ConstraintMaker& m) { m.left().equalTo(std::shared_ptr<View>()); }},
        {"an offset that is not a number", [](ConstraintMaker& m) { m.width().equalTo(1).offset(std::nan("")); }},
        {"an infinite multiplier", [&](ConstraintMaker& m) { m.width().equalTo(tree.parent).multipliedBy(HUGE_VAL); }},
    };
    for (const auto& [name, block] : cases) {
        EXPECT_THROW(make(view, block), std::invalid_argument) << name;
        EXPECT_EQ(constraintsOf(*view).size(), 4u) << name;
    }
    tree.layout();
    expectFrame(*view, {0, 0, 400, 300});
    // setConstant on an installed constraint also refuses a constant that is not a number.
    EXPECT_THROW(constraintsOf(*view)[0]->setConstant(std::nan("")), std::invalid_argument);
}

TEST(Layout, GeometryThatIsNotANumberIsLeftOut)
{
    foundation::Log::Capture log;
    Tree tree;
    auto view = tree.child();
    make(view, [&](ConstraintMaker& m) { m.edges().equalTo(tree.parent); });
    // A NaN width makes the parent's right edge not a number. The child's right constraint is left
    // out with one log line, and left, top and bottom still place the child.
    tree.parent->setFrame({50, 60, std::nan(""), 300});
    tree.layout();
    EXPECT_EQ(log.lines().size(), 1u); // the right edge
    EXPECT_EQ(view->frame().origin.x, 0);
    EXPECT_EQ(view->frame().size.height, 300);

    // With a finite width again, the left-out edge comes back and the child fills the parent.
    tree.parent->setFrame({50, 60, 400, 300});
    tree.layout();
    expectFrame(*view, {0, 0, 400, 300});
}

TEST(Layout, ASubtreeKeepsItsInnerLayoutAcrossTrees)
{
    // A bar lays out its button before it is in any tree, then moves between two parents.
    auto bar = View::make();
    auto button = View::make();
    bar->addSubview(button);
    // The button is centred on bar while bar has zero size, so its centre is (0, 0) and its origin
    // is (-24, -24).
    make(button, [&](ConstraintMaker& m) {
        m.center().equalTo(bar);
        m.size().equalTo(Size{48, 48});
    });
    // Layout also runs on a view that is in no tree.
    bar->layoutIfNeeded();
    expectFrame(*button, {-24, -24, 48, 48}, "alone, in a zero-sized bar");

    auto player = View::make({0, 0, 400, 300});
    auto fullscreen = View::make({0, 0, 800, 600});
    // Two rounds through both parents. Each move makes bar's edges again against its new parent,
    // which replaces the set that named the old one.
    for (int round = 0; round < 2; ++round) {
        for (const auto& parent : {player, fullscreen}) {
            parent->addSubview(bar);
            make(bar, [&](ConstraintMaker& m) { m.edges().equalTo(parent); });
            parent->layoutIfNeeded();
            const Size size = parent->frame().size;
            expectFrame(*bar, {0, 0, size.width, size.height}, "bar");
            // The button re-centres in each parent: (200 - 24, 150 - 24) in the player and (400 -
            // 24, 300 - 24) in the fullscreen view.
            expectFrame(*button, {size.width / 2 - 24, size.height / 2 - 24, 48, 48}, "button");
        }
    }
    // The tree it left lays out without it.
    player->layoutIfNeeded();
    // bar ended up in the fullscreen view, so the player's pass leaves the button where the
    // fullscreen view put it: 400 - 24 = 376 and 300 - 24 = 276.
    expectFrame(*button, {376, 276, 48, 48});
}
