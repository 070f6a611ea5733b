/*
 * Checks how PlayerSlider draws seekable ranges in its own drawRect: each range becomes a green
 * band along the track, placed by its share of maxValue and independent of the slider's own value
 * range. Tests render at one pixel per point and read runs of green along pixel rows, so columns
 * map straight to track coordinates. Further tests cover missing and bad input, the redraw each
 * setSeekableRanges call asks for, and the cached overlay view that passes touches through to the
 * slider.
 */
#include "Player/Views/PlayerSlider.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Views/TouchInjector.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace ui;

namespace {

constexpr std::uint32_t green = 0xFF00FF00;

using Runs = std::vector<std::pair<int, int>>; // [first, last + 1) columns

// The runs of opaque green pixels along one pixel row.
Runs greenRuns(const Image& image, int row)
{
    Runs runs;
    // A green pixel right after the last run extends it and any gap starts a new run, so two
    // separate ranges give two pairs.
    for (int x = 0; x < image.pixelWidth(); ++x) {
        if (image.pixel(x, row) != green)
            continue;
        if (!runs.empty() && runs.back().second == x)
            ++runs.back().second;
        else
            runs.push_back({x, x + 1});
    }
    return runs;
}

bool fullyTransparent(const Image& image)
{
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (image.pixel(x, y) != 0)
                return false;
    return true;
}

PlayerSeekableRanges rangesOf(std::vector<PlayerSeekableModel> ranges)
{
    return std::make_shared<const std::vector<PlayerSeekableModel>>(std::move(ranges));
}

// The slider's own drawing only (its track and thumb are subviews), at one pixel per point.
std::shared_ptr<Image> ownDrawing(PlayerSlider& slider)
{
    // Scale 1 makes one pixel per point.
    ImageContext context(slider.bounds().size, 1);
    context.begin();
    // drawRect is called directly, so subviews such as the track and thumb do not appear in the
    // image.
    slider.drawRect(slider.bounds());
    auto image = context.image();
    context.end();
    return image;
}

// 304 x 31 points: the track rectangle is x 2, y 13, width 300, height 4.
std::shared_ptr<PlayerSlider> makeSlider()
{
    auto slider = PlayerSlider::make();
    slider->setFrame({0, 0, 304, 31});
    return slider;
}

// A slider whose track is 8 points high at the same top edge.
class TallTrackSlider : public PlayerSlider {
public:
    Rect trackRectForBounds(const Rect& bounds) const override
    {
        Rect track = PlayerSlider::trackRectForBounds(bounds);
        // Only the height changes; the origin and width stay those of the base track.
        track.size.height = 8;
        return track;
    }
};

} // namespace

TEST(PlayerSliderTest, DrawsEachRangeAlongTheTrack)
{
    struct Case {
        const char* name;
        std::vector<PlayerSeekableModel> ranges;
        double maxValue;
        Runs row15; // the middle of the band rows 14 and 15 cover
    };
    // Worked example: 10..25 of 100 on the 300-point track at x 2 gives 2 + 30 = 32 to 2 + 75 =
    // 77. For 100.5 of 100 the end lies at 303.5, past the track end at 302, so the run reaches
    // 303.
    const Case cases[] = {
        {"one range of 10 to 25 s out of 100", {{10, 25}}, 100, {{32, 77}}},
        {"two thirds apart", {{0, 10}, {20, 30}}, 30, {{2, 102}, {202, 302}}},
        {"the whole length spans the track", {{0, 100}}, 100, {{2, 302}}},
        {"past the end reaches beyond the track", {{0, 100.5}}, 100, {{2, 303}}},
        {"overlapping ranges give their union", {{10, 30}, {20, 40}}, 100, {{32, 122}}},
    };
    // Pins the track geometry that the expected columns are computed from.
    ASSERT_EQ(makeSlider()->trackRectForBounds({0, 0, 304, 31}), (Rect{2, 13, 300, 4}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = makeSlider();
        slider->setSeekableRanges(rangesOf(c.ranges), c.maxValue);
        auto image = ownDrawing(*slider);
        ASSERT_TRUE(image);
        EXPECT_EQ(greenRuns(*image, 14), c.row15);
        EXPECT_EQ(greenRuns(*image, 15), c.row15);
        // The band covers rows 14 and 15 only, so the rows just around it must be free of green.
        for (int row : {12, 13, 16, 17}) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(greenRuns(*image, row).empty());
        }
    }
}

TEST(PlayerSliderTest, SegmentsSitTwoPointsBelowTheTrackTopWhateverItsHeight)
{
    auto slider = View::create<TallTrackSlider>();
    slider->setFrame({0, 0, 304, 31});
    slider->setSeekableRanges(rangesOf({{10, 25}}), 100);
    auto image = ownDrawing(*slider);
    // Line width 8 - 2 = 6, centred on y 13 + 2: rows 12 to 17.
    for (int row = 0; row < image->pixelHeight(); ++row) {
        SCOPED_TRACE(row);
        // Still columns 32 to 77: the track height changes only the thickness of the band.
        EXPECT_EQ(greenRuns(*image, row), row >= 12 && row <= 17 ? (Runs{{32, 77}}) : Runs{});
    }
}

TEST(PlayerSliderTest, DrawsNothingWithoutRangesOrLength)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        PlayerSeekableRanges ranges;
        double maxValue;
    };
    const Case cases[] = {
        {"never set", nullptr, 0},
        {"no list", nullptr, 100},
        {"empty list", rangesOf({}), 100},
        {"duration not known yet", rangesOf({{10, 25}}), 0},
        {"length not a number", rangesOf({{10, 25}}), nan},
        {"range not a number", rangesOf({{nan, 25}}), 100},
        {"infinite range", rangesOf({{0, inf}}), 100},
    };
    foundation::Log::Capture capture; // the bad ranges are named in the log
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = makeSlider();
        // The "never set" case skips the call, which shows that the default state draws nothing.
        if (c.ranges || c.maxValue != 0)
            slider->setSeekableRanges(c.ranges, c.maxValue);
        EXPECT_TRUE(fullyTransparent(*ownDrawing(*slider)));
    }

    SCOPED_TRACE("a bad range does not spoil the good ones after it");
    capture.clear();
    auto slider = makeSlider();
    // The NaN range is skipped and logged, while 10..25 after it still draws at columns 32 to 77.
    slider->setSeekableRanges(rangesOf({{nan, 5}, {10, 25}}), 100);
    EXPECT_EQ(greenRuns(*ownDrawing(*slider), 15), (Runs{{32, 77}}));
    // Only the bad range is logged, with its bounds printed to two decimals.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"seekable range not drawn: nan-5.00"});
}

TEST(PlayerSliderTest, EachCallReplacesTheRangesAndAsksForARedraw)
{
    auto slider = makeSlider();
    // Before any call there is no list and the length is 0.
    EXPECT_FALSE(slider->ranges());
    EXPECT_EQ(slider->maxValue(), 0);

    slider->setSeekableRanges(rangesOf({{10, 25}}), 100);
    slider->clearNeedsDisplay();
    // 50..100 of 200 maps to 2 + 75 = 77 and 2 + 150 = 152.
    slider->setSeekableRanges(rangesOf({{50, 100}}), 200);
    EXPECT_TRUE(slider->needsDisplay());
    EXPECT_EQ(slider->maxValue(), 200);
    EXPECT_EQ(greenRuns(*ownDrawing(*slider), 15), (Runs{{77, 152}}));

    slider->setSeekableRanges(rangesOf({}), 200);
    EXPECT_TRUE(fullyTransparent(*ownDrawing(*slider)));
    // The ranges are independent of the slider's own value and maximum.
    EXPECT_EQ(slider->maximumValue(), 1);
}

TEST(PlayerSliderTest, CachedViewCoversTheSliderAndLetsDragsThrough)
{
    auto root = View::make(Rect{0, 0, 400, 100});
    auto slider = makeSlider();
    root->addSubview(slider);
    slider->setMaximumValue(100);
    slider->setContinuous(false);
    std::vector<float> changes;
    slider->addTarget([&](Control& sender) { changes.push_back(static_cast<Slider&>(sender).value()); },
                      ControlEvent::valueChanged);
    root->layoutIfNeeded();

    auto cached = slider->cachedView();
    // Every call returns the same view: it sits on top of the slider's subviews and covers its
    // bounds.
    EXPECT_EQ(cached, slider->cachedView());
    ASSERT_EQ(cached->superview(), slider);
    EXPECT_EQ(slider->subviews().back(), cached);
    EXPECT_EQ(cached->frame(), slider->bounds());
    EXPECT_FALSE(cached->backgroundColor());

    // The touch lands on the cached view, which passes it to the slider.
    const double thumbX = slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()), 0).midX();
    TouchInjector touches(root);
    // With continuous off, the drag reports one valueChanged at its end; 150 of the 300-point
    // track is about half of 100, so the value is above 40.
    touches.drag({thumbX, 15}, {thumbX + 150, 15}, 3, 0, 0.01);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_GT(changes[0], 40);
}
