#include <gtest/gtest.h>

#include "Platform/UI/Views/View.h"

#include <vector>

using namespace ui;

namespace {

// A declarative tree: each node's frame is in its parent's bounds coordinates.
struct Node {
    long tag{0};
    Rect frame;
    std::vector<Node> children;
    bool hidden{false};
    double alpha{1};
    bool interactive{true};
    Point boundsOrigin{};
};

std::shared_ptr<View> build(const Node& node)
{
    auto view = View::make(node.frame);
    view->setTag(node.tag);
    view->setHidden(node.hidden);
    view->setAlpha(node.alpha);
    view->setUserInteractionEnabled(node.interactive);
    view->setBounds({node.boundsOrigin, node.frame.size});
    for (const auto& child : node.children)
        view->addSubview(build(child));
    return view;
}

long tagOf(const std::shared_ptr<View>& view) { return view ? view->tag() : -1; }

} // namespace

TEST(HitTestTest, DeepestVisibleInteractiveViewFrontToBack)
{
    // root 1 (0,0 300x300)
    //   2 (10,10 100x100)        back
    //     3 (10,10 50x50)
    //   4 (50,50 100x100)        front, overlaps 2
    //   5 (200,0 50x50) hidden
    //     6 (0,0 50x50)
    //   7 (200,100 50x50) alpha 0.009
    //   8 (200,200 50x50) alpha 0.01
    //   9 (0,200 50x50) no interaction
    //     10 (0,0 50x50)
    //   11 (250,250 40x40)
    //     12 (30,30 40x40)       sticks out of 11
    //   13 (100,150 50x50) bounds origin (100,100)
    //     14 (100,100 10x10)
    const Node tree{1, {0, 0, 300, 300}, {
        {2, {10, 10, 100, 100}, {{3, {10, 10, 50, 50}, {}}}},
        {4, {50, 50, 100, 100}, {}},
        {5, {200, 0, 50, 50}, {{6, {0, 0, 50, 50}, {}}}, true},
        {7, {200, 100, 50, 50}, {}, false, 0.009},
        {8, {200, 200, 50, 50}, {}, false, 0.01},
        {9, {0, 200, 50, 50}, {{10, {0, 0, 50, 50}, {}}}, false, 1, false},
        {11, {250, 250, 40, 40}, {{12, {30, 30, 40, 40}, {}}}},
        {13, {100, 150, 50, 50}, {{14, {100, 100, 10, 10}, {}}}, false, 1, true, {100, 100}},
    }};
    auto root = build(tree);

    struct Case {
        Point point;
        long tag;
    };
    const Case cases[] = {
        {{25, 25}, 3},   // inside 2 and its child 3
        {{55, 55}, 4},   // 3 and 4 overlap: the front one wins
        {{15, 15}, 2},   // in 2, outside 3
        {{210, 10}, 1},  // hidden 5 and its child are skipped
        {{210, 110}, 1}, // alpha below 0.01
        {{210, 210}, 8}, // alpha 0.01 still takes touches
        {{10, 210}, 1},  // no user interaction: neither 9 nor its child
        {{285, 285}, 12},
        {{295, 295}, 1}, // in 12's frame but outside its parent 11: not reached
        {{299.999, 0}, 1},
        {{300, 10}, -1}, // right edge of the root is outside
        {{10, 300}, -1}, // so is the bottom edge
        {{-1, 10}, -1},
        {{102, 152}, 14}, // the shifted bounds origin moves the child
        {{112, 152}, 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tagOf(root->hitTest(c.point)), c.tag) << c.point.x << "," << c.point.y;

    // A view hidden later, or whose interaction is turned off, stops taking touches.
    auto four = root->viewWithTag(4);
    four->setHidden(true);
    EXPECT_EQ(tagOf(root->hitTest({55, 55})), 3);
    four->setHidden(false);
    root->viewWithTag(2)->setUserInteractionEnabled(false);
    EXPECT_EQ(tagOf(root->hitTest({25, 25})), 1);
}

TEST(HitTestTest, OverridesWidenTheTouchAreaAndCanAnswerWithViewsElsewhere)
{
    // A view whose pointInside takes 20 points around it.
    class Padded : public View {
    protected:
        Padded() = default;

    public:
        bool pointInside(Point p) const override { return bounds().insetBy(-20, -20).contains(p); }
    };
    // A view that answers with a view outside itself, like an overlay that passes touches on.
    class PassThrough : public View {
    protected:
        PassThrough() = default;

    public:
        std::shared_ptr<View> target;
        std::shared_ptr<View> hitTest(Point p) override
        {
            if (target && target->pointInside(convertPoint(p, target.get())))
                return target;
            return View::hitTest(p);
        }
    };

    auto root = View::make({0, 0, 200, 200});
    auto padded = View::create<Padded>();
    padded->setFrame({50, 50, 10, 10});
    root->addSubview(padded);
    EXPECT_EQ(root->hitTest({35, 35}), padded);
    EXPECT_EQ(root->hitTest({25, 25}), root);

    auto button = View::make({0, 0, 40, 40});
    root->insertSubview(button, 0);
    auto overlay = View::create<PassThrough>();
    overlay->setFrame({0, 20, 200, 180}); // does not cover the button's top half
    overlay->target = button;
    root->addSubview(overlay);
    EXPECT_EQ(root->hitTest({10, 30}), button);  // under the overlay
    EXPECT_EQ(root->hitTest({100, 100}), overlay);
    // The parent asks the overlay even where the point lies outside it.
    EXPECT_EQ(root->hitTest({10, 10}), button);
}

TEST(HitTestTest, PointConversionBetweenViewsOfOneTree)
{
    const Node tree{1, {5, 5, 500, 500}, {
        {2, {10, 20, 200, 200}, {{3, {30, 40, 100, 100}, {}}}, false, 1, true, {0, 50}},
        {4, {300, 300, 100, 100}, {{5, {5, 5, 50, 50}, {}}}},
    }};
    auto root = build(tree);
    auto v3 = root->viewWithTag(3);
    auto v5 = root->viewWithTag(5);
    auto v2 = root->viewWithTag(2);

    // 3's origin in the root: 10 + 30, 20 - 50 + 40. The root's own frame origin does not count.
    EXPECT_EQ(v3->convertPoint({0, 0}, root.get()), (Point{40, 10}));
    EXPECT_EQ(v3->convertPoint({0, 0}, nullptr), (Point{40, 10}));
    EXPECT_EQ(v3->convertPoint({1, 2}, v2.get()), (Point{31, 42}));
    // Between cousins: 3 at (40, 10) and 5 at (305, 305) in the root.
    EXPECT_EQ(v3->convertPoint({0, 0}, v5.get()), (Point{-265, -295}));
    EXPECT_EQ(v5->convertPointFromView({0, 0}, v3.get()), (Point{-265, -295}));
    EXPECT_EQ(v5->convertPoint(v3->convertPoint({7, 9}, v5.get()), v3.get()), (Point{7, 9}));
    EXPECT_EQ(v3->convertRect({1, 1, 5, 5}, root.get()), Rect(41, 11, 5, 5));
    EXPECT_EQ(root->convertPoint({3, 3}, root.get()), (Point{3, 3}));
}
