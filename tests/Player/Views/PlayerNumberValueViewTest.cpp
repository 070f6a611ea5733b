/*
 * Checks PlayerNumberValueView through its public surface: the layout it takes when only its left,
 * top and width are constrained, the subviews and slider defaults make() builds, how setProgress
 * reaches the slider bar, the transparent thumb, the static resizeImage helper and how setIconName
 * loads and tints an icon. The Placed helper builds a view inside an 800 x 400 root and sets the
 * range to 0..100 before laying out, so progress can be compared directly with the slider's value.
 * Screen scale and the bundle path are global, so tests that change them rely on the fixture's
 * TearDown to put them back.
 */
#include "Player/Views/PlayerNumberValueView.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Platform/UI/Widgets/Slider.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// Pixels compare as packed 32-bit values with alpha in the top byte (see the >> 24 checks below);
// these are the two fill colours of twoColours.
constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t blue = 0xFF0000FF;

// A view placed in a root by its left, top and width only, as the gesture layer does.
struct Placed {
    // Height is left unconstrained, so the 36-point height the first test expects has to come from
    // the view itself.
    explicit Placed(double width)
    {
        root->addSubview(view);
        layout::make(*view, [&](layout::ConstraintMaker& m) {
            m.left().top().equalTo(10);
            m.width().equalTo(width);
        });
        // A 0..100 range makes the bar's value equal to the progress passed in, which
        // BarShowsProgressWithinTheRange relies on.
        view->setMaxValue(100);
        view->setMinValue(0);
        // Lays out at once, so frames are final before any test reads them.
        root->layoutIfNeeded();
    }
    std::shared_ptr<View> root = View::make(Rect{0, 0, 800, 400});
    std::shared_ptr<PlayerNumberValueView> view = PlayerNumberValueView::make();
};

// side x side points: the left half red, the right half blue.
std::shared_ptr<Image> twoColours(Size size, double scale)
{
    ImageContext context(size, scale);
    context.begin();
    context.context().setFillColor(Color{1, 0, 0, 1});
    // The two fills split the width at size.width / 2: for 20 x 10 points, red covers x 0..10 and
    // blue covers 10..20.
    context.context().fillRect({0, 0, size.width / 2, size.height});
    context.context().setFillColor(Color{0, 0, 1, 1});
    context.context().fillRect({size.width / 2, 0, size.width / 2, size.height});
    // The image is taken before end(), while the context is still current.
    auto image = context.image();
    context.end();
    return image;
}

// Screen scale and bundle root go back to their defaults after each test.
class PlayerNumberValueViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Screen::main().reset();
        foundation::Bundle::setMainPath(std::nullopt);
    }
};

} // namespace

TEST_F(PlayerNumberValueViewTest, IsThirtySixPointsHighWhateverItsWidth)
{
    for (double width : {200.0, 320.0, 640.0}) {
        SCOPED_TRACE(width);
        Placed p(width);
        EXPECT_EQ(p.view->frame(), (Rect{10, 10, width, 36}));
        // The icon frame is in the view's own coordinates, so it does not shift with the 10-point
        // placement.
        EXPECT_EQ(p.view->iconView()->frame(), (Rect{6, 6, 22, 22}));
        const Rect bar = p.view->sliderBar()->frame();
        // The bar starts after the 6-point inset, the 22-point icon and an 8-point gap, at x 36,
        // and ends 8 points short of the right edge: at 192 for width 200.
        EXPECT_DOUBLE_EQ(bar.minX(), 6 + 22 + 8);
        EXPECT_DOUBLE_EQ(bar.maxX(), width - 8);
        // Centred vertically: half of the 36-point height.
        EXPECT_DOUBLE_EQ(bar.midY(), 18);
        EXPECT_DOUBLE_EQ(bar.height(), Slider::intrinsicHeight);
    }
}

TEST_F(PlayerNumberValueViewTest, BuildsBarBelowIconWithAnEmptyRange)
{
    auto view = PlayerNumberValueView::make();
    ASSERT_EQ(view->subviews().size(), 2u);
    // The bar comes first, so the icon at index 1 draws over it.
    EXPECT_EQ(view->subviews()[0], view->sliderBar());
    EXPECT_EQ(view->subviews()[1], view->iconView());
    EXPECT_EQ(view->iconView()->contentMode(), ContentMode::scaleAspectFit);
    EXPECT_FALSE(view->iconView()->image());
    EXPECT_EQ(view->sliderBar()->minimumValue(), 0);
    EXPECT_EQ(view->sliderBar()->maximumValue(), 0); // the first delivery of maxValue
    EXPECT_EQ(view->sliderBar()->value(), 0);
    EXPECT_EQ(view->sliderBar()->tintColor(), Color::white());

    // With a strong cycle the weak pointer would stay unexpired after the only owner lets go, and
    // the check would fail.
    std::weak_ptr<PlayerNumberValueView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired()); // the observers hold it weakly
}

TEST_F(PlayerNumberValueViewTest, BarShowsProgressWithinTheRange)
{
    struct Case {
        std::size_t progress;
        float shown;
    };
    Placed p(300);
    // 150 lies above the 0..100 range and ends up at the maximum, 100.
    for (const Case& c : {Case{37, 37}, Case{150, 100}, Case{0, 0}}) {
        SCOPED_TRACE(c.progress);
        p.view->setProgress(c.progress);
        EXPECT_EQ(p.view->sliderBar()->value(), c.shown);
        EXPECT_EQ(p.view->sliderBar()->presentationValue(), c.shown); // not animated
    }

    // An equal value reaches the bar again.
    p.view->setProgress(37);
    // Clearing the display flag first shows that repeating 37 still marks the bar for redraw
    // instead of being skipped as unchanged.
    p.view->sliderBar()->clearNeedsDisplay();
    p.view->setProgress(37);
    EXPECT_TRUE(p.view->sliderBar()->needsDisplay());
    EXPECT_EQ(p.view->sliderBar()->value(), 37);
}

TEST_F(PlayerNumberValueViewTest, BarHasAnInvisibleTenPointThumb)
{
    Placed p(300);
    // The thumb is checked at both ends and in the middle of the range, so one value alone cannot
    // pass by chance.
    for (std::size_t progress : {0u, 50u, 100u}) {
        p.view->setProgress(progress);
        auto thumb = p.view->sliderBar()->currentThumbImage();
        ASSERT_TRUE(thumb);
        // Size is in points: 10 x 10.
        EXPECT_EQ(thumb->size(), (Size{10, 10}));
        for (int y = 0; y < thumb->pixelHeight(); ++y)
            for (int x = 0; x < thumb->pixelWidth(); ++x)
                ASSERT_EQ(thumb->pixel(x, y), 0u) << "pixel " << x << ", " << y;
    }
}

TEST_F(PlayerNumberValueViewTest, ResizeStretchesIntoTheSizeAtTheScreenScale)
{
    // At scale 2 the 10 x 10-point result is 20 x 20 pixels, so the checks below use columns 0..19
    // and rows 0 and 19.
    Screen::main().setScale(2);
    // 20 x 10 points into 10 x 10: stretched, so each half stays half of the width.
    auto resized = PlayerNumberValueView::resizeImage(twoColours({20, 10}, 1), {10, 10});
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size(), (Size{10, 10}));
    EXPECT_EQ(resized->pixelWidth(), 20);
    for (int y : {0, 19}) {
        // Columns 0..9 come from the red half and 10..19 from the blue half; columns 8 and 11 sit
        // one pixel away from the seam at 10.
        EXPECT_EQ(resized->pixel(0, y), red);
        EXPECT_EQ(resized->pixel(8, y), red);
        EXPECT_EQ(resized->pixel(11, y), blue);
        EXPECT_EQ(resized->pixel(19, y), blue);
    }

    // A null image still gives an image of the requested size, with every pixel fully transparent.
    auto empty = PlayerNumberValueView::resizeImage(nullptr, {10, 10});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), (Size{10, 10}));
    for (int y = 0; y < empty->pixelHeight(); ++y)
        for (int x = 0; x < empty->pixelWidth(); ++x)
            ASSERT_EQ(empty->pixel(x, y), 0u);
}

TEST_F(PlayerNumberValueViewTest, IconIsTheNamedImageInWhite)
{
    // Image::named looks the icon up through the main bundle path, so the path has to be set
    // before the view loads it; TearDown clears it.
    foundation::Bundle::setMainPath(VELMORA_SOURCE_DIR);
    auto view = PlayerNumberValueView::make();
    view->setIconName("player/brightness");
    auto icon = view->iconView()->image();
    ASSERT_TRUE(icon);
    auto expected = Image::named("player/brightness");
    ASSERT_TRUE(expected);
    EXPECT_EQ(icon->size(), expected->size());
    bool drawn = false;
    for (int y = 0; y < icon->pixelHeight(); ++y)
        for (int x = 0; x < icon->pixelWidth(); ++x) {
            // Alpha has to match the source pixel for pixel: the tint keeps the icon's shape and
            // changes only its colour.
            ASSERT_EQ(icon->pixel(x, y) >> 24, expected->pixel(x, y) >> 24);
            if (icon->pixel(x, y) >> 24 == 0xFF) {
                drawn = true;
                // Only fully opaque pixels are compared, because partly transparent edges may not
                // read back as exact white.
                ASSERT_EQ(icon->colorAt(x, y), Color::white());
            }
        }
    // Fails if no pixel is opaque, because an icon with none would otherwise pass the loop without
    // checking anything.
    EXPECT_TRUE(drawn);

    view->setIconName("player/volume");
    // Switching to another name replaces the image.
    EXPECT_NE(view->iconView()->image(), icon);
    // An unknown name and no name both clear the icon.
    for (const std::optional<std::string>& none : {std::optional<std::string>{"player/none"}, std::optional<std::string>{}}) {
        view->setIconName(none);
        EXPECT_FALSE(view->iconView()->image());
    }
}
