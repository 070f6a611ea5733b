/*
 * Checks the software drawing behind ImageContext: pixel-exact stroking and filling, premultiplied
 * colours, the save and restore stack, the stack of current contexts, image size and scale,
 * stretched image drawing and rounded shapes. Each test begins an ImageContext, draws through
 * GraphicsContext::current() or BezierPath, then reads the image back as 32-bit ARGB words
 * compared exactly, so any antialiased edge or rounding change fails. Colour channels are stored
 * premultiplied, as 0x80800000 for red at half alpha shows.
 */
#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Graphics/Screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace ui;

namespace {

constexpr std::uint32_t transparent = 0x00000000;
constexpr std::uint32_t opaqueGreen = 0xFF00FF00;
constexpr std::uint32_t opaqueRed = 0xFFFF0000;

// The rows and columns of `image` whose pixels equal `word`, as half-open pixel ranges
// [minX, maxX) x [minY, maxY); all zero when there is none.
struct Extent {
    int minX{0}, maxX{0}, minY{0}, maxY{0};
    // The defaulted == lets EXPECT_EQ compare whole extents at once.
    friend bool operator==(const Extent&, const Extent&) = default;
};
Extent extentOf(const Image& image, std::uint32_t word)
{
    // minX and minY start at the width and height and both maxima at 0, so the first matching
    // pixel sets all four; the maxima are kept one past the last match.
    Extent e{image.pixelWidth(), 0, image.pixelHeight(), 0};
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixel(x, y) == word) {
                e.minX = std::min(e.minX, x);
                e.maxX = std::max(e.maxX, x + 1);
                e.minY = std::min(e.minY, y);
                e.maxY = std::max(e.maxY, y + 1);
            }
    // Any match sets maxX to at least 1, so a maxX still at 0 means no match, and the all-zero
    // extent is returned instead of the starting values.
    return e.maxX == 0 ? Extent{} : e;
}
// Counts exact matches only; when the count equals the area of extentOf's box, the region is
// solid, with no gaps.
int count(const Image& image, std::uint32_t word)
{
    int n = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            n += image.pixel(x, y) == word;
    return n;
}

TEST(GraphicsContextTest, StrokedSegmentCoversExactPixelsInThePNG)
{
    // A horizontal segment (32, 15) to (77, 15), 2 points wide, butt caps: points 32..77 by 14..16.
    struct Case {
        double scale;
        Extent expected;
    };
    // A 2-point line centred on y = 15 covers y 14..16 and, with butt caps, x 32..77. Each scale
    // multiplies every bound: at 3, 32 * 3 = 96, 77 * 3 = 231, 14 * 3 = 42, 16 * 3 = 48.
    const Case cases[] = {{1, {32, 77, 14, 16}}, {2, {64, 154, 28, 32}}, {3, {96, 231, 42, 48}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        ImageContext ctx({320, 30}, c.scale);
        ctx.begin();
        BezierPath path;
        path.setLineWidth(2);
        path.moveTo({32, 15});
        path.addLineTo({77, 15});
        GraphicsContext::current()->setStrokeColor(Color{0, 1, 0, 1});
        path.stroke();
        const auto drawn = ctx.image();
        ctx.end();
        ASSERT_TRUE(drawn);

        // The image goes through a PNG file and back, so the check covers encoding as well as
        // drawing; the process id in the name keeps parallel runs from sharing a file.
        const auto file = std::filesystem::temp_directory_path() / ("segment-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(drawn->writePNG(file.string()));
        const auto image = Image::fromFile(file.string());
        std::filesystem::remove(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 320 * c.scale);
        EXPECT_EQ(image->pixelHeight(), 30 * c.scale);

        const Extent e = c.expected;
        EXPECT_EQ(extentOf(*image, opaqueGreen), e);
        // Every pixel of the band is green and every other one untouched: no antialiased fringe.
        EXPECT_EQ(count(*image, opaqueGreen), (e.maxX - e.minX) * (e.maxY - e.minY));
        // Every pixel that is not green must be fully transparent, which rules out partly covered
        // pixels along the edges.
        EXPECT_EQ(count(*image, transparent), image->pixelWidth() * image->pixelHeight() - count(*image, opaqueGreen));
    }
}

TEST(GraphicsContextTest, StrokingAPathAgainDrawsTheUnionOfItsSegments)
{
    ImageContext ctx({100, 10}, 1);
    ctx.begin();
    GraphicsContext::current()->setStrokeColor(Color{0, 1, 0, 1});
    BezierPath path;
    path.setLineWidth(2);
    path.moveTo({0, 5});
    path.addLineTo({10, 5});
    path.stroke();
    // moveTo after a stroke starts a new subpath in the same path, so the second stroke draws both
    // segments; opaque green over green leaves 2 rows of 10 pixels twice, 40 in all.
    path.moveTo({20, 5});
    path.addLineTo({30, 5});
    path.stroke();
    const auto image = ctx.image();
    EXPECT_EQ(image->pixel(0, 4), opaqueGreen);
    EXPECT_EQ(image->pixel(9, 5), opaqueGreen);
    EXPECT_EQ(image->pixel(15, 5), transparent);
    EXPECT_EQ(image->pixel(20, 4), opaqueGreen);
    EXPECT_EQ(image->pixel(29, 5), opaqueGreen);
    // x = 30 is the end point itself; with butt caps the segment covers pixels 20..29 only.
    EXPECT_EQ(image->pixel(30, 5), transparent);
    EXPECT_EQ(count(*image, opaqueGreen), 40);
}

TEST(GraphicsContextTest, FillRectUsesFillColourPremultiplied)
{
    // One point per hundredth of the width: a range from 25 to 50 fills points 25..49.
    ImageContext ctx({100, 1}, 1);
    ctx.begin();
    auto* g = GraphicsContext::current();
    g->setFillColor(Color{0, 1, 0, 1});
    g->fillRect({25, 0, 25, 1});
    g->setFillColor(Color{1, 0, 0, 0.5});
    // Red at alpha 0.5 is stored premultiplied: alpha 0.5 * 255 rounds to 0x80, and red 1 * 0.5 *
    // 255 also rounds to 0x80, giving 0x80800000.
    g->fillRect({80, 0, 10, 1});
    const auto image = ctx.image();
    EXPECT_EQ(extentOf(*image, opaqueGreen), (Extent{25, 50, 0, 1}));
    EXPECT_EQ(count(*image, opaqueGreen), 25);
    EXPECT_EQ(image->pixel(85, 0), 0x80800000u);
    // colorAt divides the premultiplied channels by alpha, so red comes back as 1.0 while alpha
    // keeps the 128/255 step.
    const Color half = image->colorAt(85, 0);
    EXPECT_NEAR(half.red, 1.0, 1e-9);
    EXPECT_NEAR(half.alpha, 128 / 255.0, 1e-9);
    // Of 100 pixels, 25 are green and 10 half red, leaving 65 untouched.
    EXPECT_EQ(count(*image, transparent), 100 - 25 - 10);
}

TEST(GraphicsContextTest, SaveRestoreCoversColoursClipAndTranslation)
{
    ImageContext ctx({20, 20}, 1);
    ctx.begin();
    auto* g = GraphicsContext::current();
    g->setFillColor(Color{1, 0, 0, 1});
    g->saveState();
    g->setFillColor(Color{0, 1, 0, 1});
    // The clip is set after the translation, so it lands on (10, 10)..(15, 15) in image pixels;
    // the oversized fill shows that the clip bounds it.
    g->translate(10, 10);
    g->clipToRect({0, 0, 5, 5});
    g->fillRect({-10, -10, 40, 40}); // clipped to (10,10)-(15,15)
    // One restore brings back the colour, the translation and the clip together.
    g->restoreState();
    EXPECT_EQ(g->fillColor(), (Color{1, 0, 0, 1}));
    g->fillRect({0, 0, 2, 2}); // back at the origin, unclipped, red
    // The 8 red pixels are this 2 x 2 block plus the one at (18, 18), both drawn after the
    // balancing restore.
    g->restoreState();         // unbalanced: ignored
    g->fillRect({18, 18, 2, 2});

    const auto image = ctx.image();
    EXPECT_EQ(extentOf(*image, opaqueGreen), (Extent{10, 15, 10, 15}));
    EXPECT_EQ(count(*image, opaqueRed), 8);
    EXPECT_EQ(image->pixel(1, 1), opaqueRed);
    EXPECT_EQ(image->pixel(19, 19), opaqueRed);
}

TEST(GraphicsContextTest, CurrentIsAStackOfBegunContexts)
{
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    BezierPath path = BezierPath::rect({0, 0, 4, 4});
    // With no current context the fill has nothing to draw into and does nothing.
    path.fill(); // nothing to draw into: no effect, no crash

    auto outer = std::make_unique<ImageContext>(Size{4, 4}, 1);
    outer->begin();
    EXPECT_EQ(GraphicsContext::current(), &outer->context());
    {
        ImageContext inner({4, 4}, 1);
        inner.begin();
        EXPECT_EQ(GraphicsContext::current(), &inner.context());
        path.fill();
        EXPECT_EQ(inner.image()->pixel(0, 0), 0xFF000000u); // black by default
        EXPECT_EQ(outer->image()->pixel(0, 0), transparent);
        // The inner context ends with its scope without end().
    }
    // The inner ImageContext was destroyed without end(); its destructor took it off the stack,
    // leaving the outer one current.
    EXPECT_EQ(GraphicsContext::current(), &outer->context());

    ImageContext second({4, 4}, 1);
    second.begin();
    // Ending a context that is not on top removes it from inside the stack and leaves the top one
    // current.
    outer->end(); // ended out of order: taken off wherever it is
    EXPECT_EQ(GraphicsContext::current(), &second.context());
    second.end();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    // Destroying a context that was already ended leaves the stack unchanged.
    outer.reset();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(GraphicsContextTest, ImageContextSizeScaleAndOpacity)
{
    struct Case {
        Size size;
        double scale;
        bool opaque;
        int pixelWidth, pixelHeight; // 0: no image
        std::uint32_t firstPixel;
    };
    // Pixel size is point size times scale, rounded up: 10.5 * 2 = 21 and 10.2 * 1 = 10.2 becomes
    // 11. A zero or negative width gives no image. An opaque context starts black and a non-opaque
    // one transparent; the far corner is read so the 1 x 1 fill at the origin cannot hide the
    // starting colour.
    const Case cases[] = {
        {{10, 10}, 1, false, 10, 10, transparent},
        {{10, 10}, 1, true, 10, 10, 0xFF000000},
        {{10.5, 3}, 2, false, 21, 6, transparent},
        {{10.2, 1}, 1, false, 11, 1, transparent}, // a partial pixel is rounded up
        {{0, 10}, 1, false, 0, 0, 0},
        {{-5, 10}, 2, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << "@" << c.scale);
        ImageContext ctx(c.size, c.scale, c.opaque);
        ctx.begin();
        GraphicsContext::current()->fillRect({0, 0, 1, 1}); // drawing into no pixels is harmless
        ctx.end();
        const auto image = ctx.image();
        if (c.pixelWidth == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->pixelHeight(), c.pixelHeight);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->pixel(image->pixelWidth() - 1, image->pixelHeight() - 1), c.firstPixel);
    }
}

TEST(GraphicsContextTest, ScaleZeroUsesTheMainScreenScale)
{
    // Scale 0 takes the main screen's scale when the context is constructed: the screen is reset
    // afterwards, yet the image keeps scale 2 and 20 pixels for 10 points.
    Screen::main().setScale(2);
    EXPECT_EQ(ImageContext::mainScreenScale(), 2);
    ImageContext ctx({10, 1}, 0);
    Screen::main().reset();
    EXPECT_EQ(ImageContext::mainScreenScale(), 3); // the main screen's own scale
    ASSERT_TRUE(ctx.image());
    EXPECT_EQ(ctx.image()->pixelWidth(), 20) << "taken when the context was made";
    EXPECT_EQ(ctx.image()->scale(), 2);
    EXPECT_EQ(ctx.image()->size(), (Size{10, 1}));
}

TEST(GraphicsContextTest, DrawImageStretchesIntoRect)
{
    // A 2x1 image, red | green, drawn into 8x4 points at (2, 2): red at the left end, green at the
    // right end (filtered in between), nothing outside the rect.
    ImageContext source({2, 1}, 1);
    source.begin();
    GraphicsContext::current()->setFillColor(Color{1, 0, 0, 1});
    GraphicsContext::current()->fillRect({0, 0, 1, 1});
    GraphicsContext::current()->setFillColor(Color{0, 1, 0, 1});
    GraphicsContext::current()->fillRect({1, 0, 1, 1});
    source.end();
    const auto small = source.image();

    ImageContext ctx({12, 8}, 1);
    ctx.begin();
    // Each of the two source pixels is stretched over 4 points, with blending in the middle; the
    // probes sit near the ends, where the colour is pure, and the loop below checks that nothing
    // spills outside the rect.
    small->drawInRect({2, 2, 8, 4});
    const auto image = ctx.image();
    EXPECT_EQ(image->pixel(2, 2), opaqueRed);
    EXPECT_EQ(image->pixel(3, 5), opaqueRed);
    EXPECT_EQ(image->pixel(8, 3), opaqueGreen);
    EXPECT_EQ(image->pixel(9, 5), opaqueGreen);
    for (auto [x, y] : {std::pair{1, 3}, {10, 3}, {5, 1}, {5, 6}})
        EXPECT_EQ(image->pixel(x, y), transparent) << x << "," << y;
}

TEST(GraphicsContextTest, RoundedRectAndOvalStayInsideTheirRect)
{
    ImageContext ctx({20, 20}, 1);
    ctx.begin();
    GraphicsContext::current()->setFillColor(Color{0, 1, 0, 1});
    // A radius of 100 is more than half the 10-point height, so it is held to 5 and both ends
    // become semicircles.
    BezierPath::roundedRect({0, 0, 20, 10}, 100).fill(); // radius clamped to 5: a capsule
    BezierPath::ovalInRect({0, 10, 10, 10}).fill();
    const auto image = ctx.image();
    EXPECT_EQ(image->pixel(0, 0), transparent);   // rounded corner
    EXPECT_EQ(image->pixel(19, 9), transparent);
    EXPECT_EQ(image->pixel(10, 0), opaqueGreen);  // straight top edge
    EXPECT_EQ(image->pixel(1, 5), opaqueGreen);   // end of the capsule
    EXPECT_EQ(image->pixel(0, 10), transparent);  // outside the circle
    EXPECT_EQ(image->pixel(5, 15), opaqueGreen);
    EXPECT_EQ(image->pixel(12, 15), transparent);
    // bounds() equals the rect the path was built from, even with its corners rounded.
    EXPECT_EQ(BezierPath::roundedRect({1, 2, 20, 10}, 3).bounds(), (Rect{1, 2, 20, 10}));
}

} // namespace
