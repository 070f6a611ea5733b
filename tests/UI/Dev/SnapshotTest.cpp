#include "Platform/Dispatch/Clock.h"
#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Views/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

using namespace ui;

namespace {

constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t green = 0xFF00FF00;
constexpr std::uint32_t blue = 0xFF0000FF;
constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t black = 0xFF000000;

// Draws a black 2x2 square at its bounds origin and a black line along y = 7 far past its
// right edge; counts its draws.
class MarkView : public View {
protected:
    explicit MarkView(Rect frame) : View(frame) {}

public:
    static std::shared_ptr<MarkView> make(Rect frame) { return View::create<MarkView>(frame); }
    void drawRect(const Rect& rect) override
    {
        ++draws;
        drawnRect = rect;
        auto* g = GraphicsContext::current();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->fillColor(), Color::black()); // a fresh state for every view
        g->fillRect({bounds().origin.x, bounds().origin.y, 2, 2});
        BezierPath line;
        line.moveTo({bounds().origin.x, bounds().origin.y + 7.5});
        line.addLineTo({bounds().origin.x + 100, bounds().origin.y + 7.5});
        line.stroke();
        g->setFillColor(Color::white()); // must not leak into later views
        g->saveState();                  // left open on purpose
    }
    int draws{0};
    Rect drawnRect;
};

std::shared_ptr<View> coloured(Rect frame, Color colour)
{
    auto view = View::make(frame);
    view->setBackgroundColor(colour);
    return view;
}

void expectNear(std::uint32_t actual, std::uint32_t expected, const char* where)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        EXPECT_LE(std::abs(a - e), 1) << where << std::hex << ": 0x" << actual << " vs 0x" << expected;
    }
}

// A 60 x 40 red root with: a half-transparent green square; a blue, bordered, clipping view
// with a white child that pokes out; a hidden black view; a view that draws its own content;
// a view whose frame is not a number; a clipping circle with a white child covering it.
struct Tree {
    std::shared_ptr<View> root = coloured({100, 50, 60, 40}, Color{1, 0, 0, 1});
    std::shared_ptr<View> translucent = coloured({5, 5, 10, 10}, Color{0, 1, 0, 1});
    std::shared_ptr<View> clipping = coloured({20, 5, 10, 10}, Color{0, 0, 1, 1});
    std::shared_ptr<View> pokesOut = coloured({5, 5, 10, 10}, Color{1, 1, 1, 1});
    std::shared_ptr<View> hidden = coloured({0, 20, 20, 20}, Color{0, 0, 0, 1});
    std::shared_ptr<MarkView> mark = MarkView::make({20, 20, 10, 10});
    std::shared_ptr<View> broken = coloured({std::nan(""), 0, 10, 10}, Color{0, 0, 0, 1});
    std::shared_ptr<View> circle = coloured({40, 0, 20, 20}, Color{0, 1, 0, 1});
    std::shared_ptr<View> cover = coloured({0, 0, 20, 20}, Color{1, 1, 1, 1});

    Tree()
    {
        translucent->setAlpha(0.5);
        clipping->setClipsToBounds(true);
        clipping->layer()->setBorderWidth(1);
        clipping->layer()->setBorderColor(Color{0, 0, 0, 1});
        clipping->addSubview(pokesOut);
        hidden->setHidden(true);
        circle->layer()->setCornerRadius(10);
        circle->setClipsToBounds(true);
        circle->addSubview(cover);
        for (const auto& v : {translucent, clipping, hidden, std::static_pointer_cast<View>(mark), broken, circle})
            root->addSubview(v);
    }
};

TEST(SnapshotTest, SmallTreeDrawsBackgroundsAlphaClippingBordersAndContent)
{
    Tree tree;
    const auto file = std::filesystem::temp_directory_path() / ("snapshot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(Snapshot::writePNG(*tree.root, file.string(), 1));
    const auto image = Image::fromFile(file.string());
    std::filesystem::remove(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{60, 40}));

    struct Probe {
        int x, y;
        std::uint32_t expected;
        const char* what;
    };
    const Probe probes[] = {
        {0, 0, red, "root background, frame origin ignored"},
        {59, 39, red, "root's last pixel"},
        {10, 10, 0xFF808000, "green at alpha 0.5 over red"},
        {15, 10, red, "right of the translucent square"},
        {20, 5, black, "border, top-left corner"},
        {29, 10, black, "border, right edge"},
        {22, 7, blue, "inside the border"},
        {27, 12, white, "child inside its clipping parent"},
        {31, 12, red, "child clipped away outside its parent"},
        {5, 25, red, "hidden view not drawn"},
        {20, 20, black, "drawRect square at the bounds origin"},
        {21, 21, black, "drawRect square"},
        {22, 22, red, "beside the drawRect square"},
        {25, 27, black, "drawRect line"},
        {31, 27, red, "drawRect content clipped to its bounds"},
        {50, 10, white, "child covering the circle"},
        {40, 0, red, "circle clips its child at the corner"},
        {59, 19, red, "circle clips its child at the corner"},
        {50, 1, white, "top of the circle"},
    };
    for (const auto& p : probes)
        expectNear(image->pixel(p.x, p.y), p.expected, p.what);

    EXPECT_EQ(tree.mark->draws, 1);
    EXPECT_EQ(tree.mark->drawnRect, (Rect{0, 0, 10, 10}));
    EXPECT_FALSE(tree.mark->needsDisplay());
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(SnapshotTest, WithoutClippingSubviewsAndCornersBehaveAsOnScreen)
{
    Tree tree;
    tree.clipping->setClipsToBounds(false);
    tree.circle->setClipsToBounds(false);
    const auto image = Snapshot::image(*tree.root, 1);
    ASSERT_TRUE(image);
    expectNear(image->pixel(31, 12), white, "child drawn outside its parent");
    expectNear(image->pixel(29, 10), black, "border stays above the child");
    expectNear(image->pixel(40, 0), white, "child not clipped to the rounded corner");

    // Without a covering child the corner radius still rounds the background.
    tree.cover->removeFromSuperview();
    const auto rounded = Snapshot::image(*tree.root, 1);
    expectNear(rounded->pixel(40, 0), red, "rounded background corner");
    expectNear(rounded->pixel(50, 10), green, "circle's centre");
}

TEST(SnapshotTest, SubtreeScaleBoundsOriginAndAlpha)
{
    Tree tree;
    // Only the clipping view's subtree, at scale 2: 20 x 20 pixels.
    const auto sub = Snapshot::image(*tree.clipping, 2);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->pixelWidth(), 20);
    EXPECT_EQ(sub->scale(), 2);
    expectNear(sub->pixel(0, 0), black, "border");
    expectNear(sub->pixel(4, 4), blue, "background");
    expectNear(sub->pixel(14, 14), white, "child");

    // A shifted bounds origin moves the content and the subviews, not the background.
    tree.clipping->setBounds({{5, 5}, {10, 10}});
    const auto shifted = Snapshot::image(*tree.clipping, 1);
    expectNear(shifted->pixel(2, 2), white, "child moved up-left by the bounds origin");

    // The view's alpha applies to its subtree as a whole: over nothing the pixels keep their
    // colour at half alpha (the child does not show the blue through).
    tree.clipping->setBounds({{0, 0}, {10, 10}});
    tree.clipping->setAlpha(0.5);
    const auto faded = Snapshot::image(*tree.clipping, 1);
    expectNear(faded->pixel(7, 7), 0x80808080, "white at half alpha");
    expectNear(faded->pixel(2, 2), 0x80000080, "blue at half alpha");

    tree.clipping->setHidden(true);
    const auto none = Snapshot::image(*tree.clipping, 1);
    ASSERT_TRUE(none);
    expectNear(none->pixel(5, 5), 0, "hidden root draws nothing");
    EXPECT_EQ(Snapshot::image(*View::make({0, 0, 0, 10}), 1), nullptr);
}

TEST(SnapshotTest, UsesThePresentationAlphaWhileAnimating)
{
    dispatch::ScopedManualClock clock;
    auto view = coloured({0, 0, 4, 4}, Color{1, 1, 1, 1});
    View::animate(1.0, 0.0, AnimationOptions{AnimationCurve::linear}, [&] { view->setAlpha(0); });
    clock.advance(0.25);
    const auto image = Snapshot::image(*view, 1);
    const std::uint32_t a = image->pixel(1, 1) >> 24;
    EXPECT_NEAR(a, 0.75 * 255, 2);
    clock.advance(1.0);
    EXPECT_EQ(Snapshot::image(*view, 1)->pixel(1, 1), 0u);
}

} // namespace
