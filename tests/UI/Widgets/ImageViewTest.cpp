/*
 * Checks an image view: where the image sits for each content mode, its intrinsic size taken from
 * the image size in points, and how an aspect-fit image is drawn. solidImage paints a single
 * colour into an offscreen ImageContext at a given scale and returns the result. Snapshots are
 * read pixel by pixel to find where the image landed.
 */
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Widgets/ImageView.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

std::shared_ptr<Image> solidImage(Size points, double scale, Color color)
{
    // Drawing must happen between begin and end, and the image is read only after end.
    ImageContext context(points, scale);
    context.begin();
    context.context().setFillColor(color);
    context.context().fillRect({0, 0, points.width, points.height});
    context.end();
    return context.image();
}

} // namespace

TEST(ImageViewTest, ImageRectFollowsTheContentMode)
{
    struct Case {
        ContentMode mode;
        Rect expected;
    };
    // A 100 x 50 image in 200 x 200 bounds.
    const Case cases[] = {
        {ContentMode::scaleToFill, {0, 0, 200, 200}},
        {ContentMode::scaleAspectFit, {0, 50, 200, 100}},
        {ContentMode::scaleAspectFill, {-100, 0, 400, 200}},
        {ContentMode::center, {50, 75, 100, 50}},
    };
    // The frame origin at (10, 10) does not move imageRect, which is in bounds coordinates.
    auto view = ImageView::make(solidImage({100, 50}, 1, Color::black()));
    view->setFrame({10, 10, 200, 200});
    // For 100 x 50 in 200 x 200: fit scales by the smaller factor 2 to 200 x 100 at y 50; fill
    // scales by 4 to 400 x 200 at x -100; center leaves it at (50, 75).
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        view->setContentMode(c.mode);
        EXPECT_EQ(view->imageRect(), c.expected);
    }
    view->setImage(nullptr);
    // Without an image the rect is empty.
    EXPECT_EQ(view->imageRect(), Rect());
}

TEST(ImageViewTest, IntrinsicSizeIsTheImageSizeInPoints)
{
    auto view = ImageView::make();
    EXPECT_EQ(view->intrinsicContentSize(), (Size{View::noIntrinsicMetric, View::noIntrinsicMetric}));
    // Image views start with user interaction turned off.
    EXPECT_FALSE(view->isUserInteractionEnabled());

    const auto version = view->intrinsicContentSizeVersion();
    view->setImage(solidImage({24, 12}, 2, Color::white())); // 48 x 24 pixels at scale 2
    EXPECT_EQ(view->intrinsicContentSize(), (Size{24, 12}));
    // Setting an image raises the intrinsic size version.
    EXPECT_GT(view->intrinsicContentSizeVersion(), version);

    view->setImage(nullptr);
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_EQ(view->intrinsicContentSize(), (Size{View::noIntrinsicMetric, View::noIntrinsicMetric}));
}

TEST(ImageViewTest, DrawsAnAspectFitImageCentredAndLeavesTheRestClear)
{
    // 20 x 10 fitted into 40 x 40 scales by 2 to 40 x 20, centred at y 10, which covers rows 10 to
    // 29.
    auto view = ImageView::make(solidImage({20, 10}, 1, Color::fromRGB(1, 0, 0)));
    view->setContentMode(ContentMode::scaleAspectFit);
    view->setFrame({0, 0, 40, 40});
    auto image = Snapshot::image(*view, 1);
    ASSERT_TRUE(image);
    // The image fills rows 10 to 29 across the whole width.
    for (int y : {0, 9, 30, 39})
        EXPECT_EQ(image->colorAt(20, y).alpha, 0) << y;
    for (int y : {10, 20, 29}) {
        const Color pixel = image->colorAt(0, y);
        EXPECT_EQ(pixel.alpha, 1) << y;
        EXPECT_EQ(pixel.red, 1) << y;
        EXPECT_EQ(image->colorAt(39, y).alpha, 1) << y;
    }
}
