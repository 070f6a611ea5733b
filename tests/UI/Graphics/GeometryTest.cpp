/*
 * Checks rectangle hit testing, edges, intersection, union and insets, and how colours are built
 * and clamped, mostly as tables of cases that each state the expected result.
 */
#include <gtest/gtest.h>

#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Graphics/Geometry.h"

using namespace ui;

TEST(GeometryTest, RectContainsLeftAndTopEdgesButNotRightAndBottom)
{
    struct Case {
        Rect rect;
        Point point;
        bool inside;
    };
    // Containment is half-open: minX <= x < maxX, and likewise for y. A negative size spans toward
    // smaller coordinates, so {10, 20, -100, -50} covers x from -90 up to 10 and y from -30 up to
    // 20, leaving out its origin corner at (10, 20).
    const Case cases[] = {
        {{10, 20, 100, 50}, {10, 20}, true},     // top-left corner
        {{10, 20, 100, 50}, {109.999, 69.999}, true},
        {{10, 20, 100, 50}, {110, 30}, false},   // right edge
        {{10, 20, 100, 50}, {50, 70}, false},    // bottom edge
        {{10, 20, 100, 50}, {9.999, 30}, false},
        {{10, 20, 100, 50}, {50, 19.999}, false},
        {{10, 20, -100, -50}, {-90, -30}, true}, // negative size spans up and left
        {{10, 20, -100, -50}, {10, 20}, false},
        {{0, 0, 0, 10}, {0, 5}, false},          // an empty rect contains nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rect.contains(c.point), c.inside) << c.point.x << "," << c.point.y;
}

TEST(GeometryTest, RectEdgesIntersectionAndInsets)
{
    // Edges are normalised: width -4 from x = 10 gives minX 6, maxX 10 and midX 8.
    const Rect r{10, 20, -4, 6};
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.maxY(), 26);

    const Rect a{0, 0, 100, 100};
    // The overlap runs over x 50..100 and y 60..100, giving size 50 by 40.
    EXPECT_EQ(a.intersection({50, 60, 100, 100}), Rect(50, 60, 50, 40));
    EXPECT_EQ(a.intersection({100, 0, 10, 10}), Rect()); // touching edges do not overlap
    EXPECT_FALSE(a.intersects({100, 0, 10, 10}));
    EXPECT_EQ(a.unionWith({150, -10, 10, 10}), Rect(0, -10, 160, 110));
    // The result reads the insets as top 10, left 20, bottom 30, right 40: x = 0 + 20, y = 0 + 10,
    // width 100 - 20 - 40 = 40, height 100 - 10 - 30 = 60.
    EXPECT_EQ(a.inset(EdgeInsets{10, 20, 30, 40}), Rect(20, 10, 40, 60));
    // Taking 60 off each side of 100 would leave -20, so the width is held at 0 with x at 60.
    EXPECT_EQ(a.insetBy(60, 10), Rect(60, 10, 0, 80)); // never a negative size
}

TEST(ColorTest, NamedColoursAndComponents)
{
    EXPECT_EQ(Color::clear().alpha, 0);
    EXPECT_EQ(Color::black(), Color::fromRGB(0.0, 0.0, 0.0));
    EXPECT_EQ(Color::white().withAlpha(0.2), (Color{1, 1, 1, 0.2}));
    EXPECT_EQ(Color::fromRGB(1.5, -1.0, 0.5, 2.0), (Color{1, 0, 0.5, 1})); // clamped

    // 0xRRGGBB: only the low 24 bits count.
    const Color c = Color::fromRGB(std::uint32_t{0xFF336699});
    // The top byte 0xFF is dropped and alpha comes out as 1.
    EXPECT_DOUBLE_EQ(c.red, 0x33 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 0x66 / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 0x99 / 255.0);
    EXPECT_EQ(c.alpha, 1);
}
