/*
 * Checks how the slider keeps its value and range consistent, where it places its track and thumb,
 * which thumb image it shows in each state, how touches on the thumb become valueChanged actions,
 * and how animated values and the track's fill are drawn. The Fixture puts a 304 x 31 slider at
 * the origin of a larger root, gives it a range up to 100 and records each value sent with
 * valueChanged into changes. Touch tests feed TouchInjector points from thumbCenterAt, so a finger
 * lands exactly on the thumb at a chosen value. ScopedManualClock makes animation time move only
 * when a test advances it.
 */
#include "Platform/Dispatch/Clock.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Platform/UI/Widgets/Slider.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Views/TouchInjector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ui;

namespace {

// A slider 304 x 31 at (0, 0) of a root: its track is (2, 13, 300, 4).
struct Fixture {
    Fixture()
    {
        root->setFrame({0, 0, 400, 100});
        slider->setFrame({0, 0, 304, 31});
        root->addSubview(slider);
        slider->setMaximumValue(100);
        // The action captures this, so a copy of a Fixture would still write into the original's
        // changes; each test builds its Fixture in place.
        slider->addTarget([this](Control& sender) { changes.push_back(static_cast<Slider&>(sender).value()); },
                          ControlEvent::valueChanged);
    }
    // The x of the thumb's centre at a value, in root coordinates.
    double thumbCenterAt(float value) const
    {
        // The slider sits at the root's origin, so its bounds coordinates are also root
        // coordinates and this x can go straight to the TouchInjector.
        return slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()), value).midX();
    }
    std::shared_ptr<View> root = View::make();
    std::shared_ptr<Slider> slider = Slider::make();
    std::vector<float> changes;
};

} // namespace

TEST(SliderTest, ValueStaysInsideTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float minimum, maximum, set;
        float value, expectedMinimum, expectedMaximum;
    };
    // Each case starts from the value 50 in 0..100, then sets the minimum before the maximum.
    // Negative range: 50 is pulled down to -1 when the maximum becomes -1, and the later set of 0
    // is clamped to -1 as well.
    const Case cases[] = {
        {"inside", 0, 100, 37, 37, 0, 100},
        {"above the maximum", 0, 100, 150, 100, 0, 100},
        {"below the minimum", 10, 100, 3, 10, 10, 100},
        {"infinity", 0, 100, inf, 100, 0, 100},
        {"not a number is ignored", 0, 100, nan, 50, 0, 100},
        {"empty range", 0, 0, 37, 0, 0, 0},
        {"negative range", -5, -1, 0, -1, -5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto slider = Slider::make();
        slider->setMaximumValue(100);
        // The 50 here is the value the not-a-number case must find unchanged.
        slider->setValue(50);
        slider->setMinimumValue(c.minimum);
        slider->setMaximumValue(c.maximum);
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.value);
        EXPECT_EQ(slider->minimumValue(), c.expectedMinimum);
        EXPECT_EQ(slider->maximumValue(), c.expectedMaximum);
    }
}

TEST(SliderTest, ChangingTheRangeMovesTheValueIntoIt)
{
    // One slider runs through every step, so each expectation depends on the state the previous
    // step left: the value goes 80, 30, 50, 0.
    auto slider = Slider::make();
    slider->setMaximumValue(100);
    slider->setValue(80);
    slider->setMaximumValue(30); // lowered below the value
    EXPECT_EQ(slider->value(), 30);
    slider->setMinimumValue(50); // raised above the maximum: the maximum follows
    EXPECT_EQ(slider->maximumValue(), 50);
    EXPECT_EQ(slider->value(), 50);
    slider->setMaximumValue(0); // lowered below the minimum: the minimum follows
    EXPECT_EQ(slider->minimumValue(), 0);
    EXPECT_EQ(slider->value(), 0);
}

TEST(SliderTest, TrackAndThumbRectangles)
{
    auto slider = Slider::make({0, 0, 304, 31});
    const Rect track = slider->trackRectForBounds(slider->bounds());
    // A 2-point inset on each side of the 304-wide bounds leaves 300 points of track from x 2 to
    // 302.
    EXPECT_EQ(track, Rect(2, 13, 300, 4));
    slider->setMaximumValue(10);
    // The default thumb travels along the track, centred on it.
    const Rect atMinimum = slider->thumbRectForBounds(slider->bounds(), track, 0);
    const Rect atMaximum = slider->thumbRectForBounds(slider->bounds(), track, 10);
    // The 28-point thumb starts at the track's left end (x 2) and stops flush with its right end:
    // 302 - 28 = 274. Its top at y 1 puts its centre on y 15.
    EXPECT_EQ(atMinimum, Rect(2, 1, 28, 28));
    EXPECT_EQ(atMaximum, Rect(274, 1, 28, 28));
    // Halfway between the two ends: (2 + 274) / 2 + 14 = 152.
    EXPECT_EQ(slider->thumbRectForBounds(slider->bounds(), track, 5).midX(), 152);
    // A slider has no width of its own, only a fixed height.
    EXPECT_EQ(slider->intrinsicContentSize(), (Size{View::noIntrinsicMetric, Slider::intrinsicHeight}));
}

TEST(SliderTest, ThumbImagePerStateWithADefaultThumbWhenNoneIsSet)
{
    Fixture f;
    EXPECT_EQ(f.slider->thumbImageForState(ControlState::normal), nullptr);
    // No image is set for any state, yet a default thumb is still drawn below.
    EXPECT_EQ(f.slider->currentThumbImage(), nullptr);
    f.slider->layoutIfNeeded();
    // The default thumb is drawn: a white, opaque disc under the thumb's centre.
    const auto thumbView = f.slider->subviews().back();
    EXPECT_EQ(thumbView->frame().size, (Size{Slider::defaultThumbDiameter, Slider::defaultThumbDiameter}));
    auto thumbImage = std::dynamic_pointer_cast<ImageView>(thumbView);
    ASSERT_TRUE(thumbImage && thumbImage->image());
    const Color middle = thumbImage->image()->colorAt(thumbImage->image()->pixelWidth() / 2, thumbImage->image()->pixelHeight() / 2);
    EXPECT_EQ(middle, Color::white());
    // White at the centre and transparent at the corner shows a round disc, not a filled square.
    EXPECT_EQ(thumbImage->image()->colorAt(0, 0).alpha, 0);

    auto small = Image::make(10, 10);
    auto large = Image::make(20, 20);
    f.slider->setThumbImage(small, ControlState::normal);
    f.slider->setThumbImage(large, ControlState::highlighted);
    EXPECT_EQ(f.slider->thumbImageForState(ControlState::normal), small);
    EXPECT_EQ(f.slider->thumbImageForState(ControlState::disabled), nullptr);
    EXPECT_EQ(f.slider->currentThumbImage(), small);
    const Rect track = f.slider->trackRectForBounds(f.slider->bounds());
    // A set image replaces the default size: 10 x 10 at the track's start, with its top at 10 so
    // its centre lies on y 15.
    EXPECT_EQ(f.slider->thumbRectForBounds(f.slider->bounds(), track, 0), Rect(2, 10, 10, 10));

    TouchInjector touches(f.root);
    // (7, 15) is the centre of that 10 x 10 thumb at x 2..12, so the touch grabs it and the
    // highlighted image is shown.
    touches.began(1, {7, 15});
    EXPECT_EQ(f.slider->currentThumbImage(), large);
    touches.ended(1, {7, 15});
    EXPECT_EQ(f.slider->currentThumbImage(), small);
    f.slider->setEnabled(false); // no image for disabled: the normal one
    EXPECT_EQ(f.slider->currentThumbImage(), small);
}

TEST(SliderTest, DraggingTheThumbMovesTheValueAndTracks)
{
    struct Case {
        const char* name;
        bool continuous;
        float liftAt;                 // the value under the finger when it lifts
        std::vector<float> expected;  // valueChanged values sent
    };
    // A continuous slider reports every move; a non-continuous one reports once at the lift, and
    // only when the value differs from where the drag began, so returning to 0 sends nothing.
    const Case cases[] = {
        {"continuous", true, 60, {20, 40, 60}},
        {"non-continuous: once, at the lift", false, 60, {60}},
        {"non-continuous, back where it started", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.slider->setContinuous(c.continuous);
        TouchInjector touches(f.root);
        const double y = 15;
        // Starting on the thumb's centre at 0 is what grabs the thumb.
        touches.began(1, {f.thumbCenterAt(0), y});
        EXPECT_TRUE(f.slider->isTracking());
        EXPECT_EQ(f.slider->state(), ControlState::highlighted);
        for (float v : {20.f, 40.f})
            touches.moved(1, {f.thumbCenterAt(v), y});
        touches.moved(1, {f.thumbCenterAt(c.liftAt), y});
        if (!c.continuous) {
            EXPECT_TRUE(f.changes.empty()) << "moving without letting go sends nothing";
        }
        touches.ended(1, {f.thumbCenterAt(c.liftAt), y});
        ASSERT_EQ(f.changes.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(f.changes[i], c.expected[i], 1e-3);
        EXPECT_NEAR(f.slider->value(), c.liftAt, 1e-3);
        EXPECT_EQ(f.slider->state(), ControlState::normal);
    }
}

TEST(SliderTest, TouchesAwayFromTheThumbCancelledDragsAndDisabledSlidersSendNothing)
{
    {
        Fixture f; // a touch on the track far from the thumb does not grab it
        TouchInjector touches(f.root);
        // The thumb at 0 is centred at x 16, so a touch at 200 is far from it and must not pull
        // the value there.
        touches.drag({200, 15}, {250, 15}, 3, 0, 0.01);
        EXPECT_EQ(f.slider->value(), 0);
        EXPECT_TRUE(f.changes.empty());
    }
    {
        Fixture f; // a cancelled drag keeps its value but reports nothing
        f.slider->setContinuous(false);
        TouchInjector touches(f.root);
        touches.began(1, {f.thumbCenterAt(0), 15});
        touches.moved(1, {f.thumbCenterAt(50), 15});
        touches.cancelled(1);
        // The value reached during the drag stays after the cancel, yet no action is sent.
        EXPECT_NEAR(f.slider->value(), 50, 1e-3);
        EXPECT_TRUE(f.changes.empty());
        EXPECT_EQ(f.slider->state(), ControlState::normal);
    }
    {
        Fixture f;
        f.slider->setEnabled(false);
        TouchInjector touches(f.root);
        touches.drag({f.thumbCenterAt(0), 15}, {f.thumbCenterAt(50), 15}, 3, 0, 0.01);
        EXPECT_EQ(f.slider->value(), 0);
        EXPECT_TRUE(f.changes.empty());
    }
    {
        Fixture f; // the value set by the program never sends an action
        f.slider->setValue(30);
        f.slider->setValue(40, true);
        EXPECT_TRUE(f.changes.empty());
    }
}

TEST(SliderTest, AnimatedValueIsSetAtOnceAndDrawnMovingThere)
{
    dispatch::ScopedManualClock clock;
    auto slider = Slider::make({0, 0, 304, 31});
    slider->setMaximumValue(100);
    // value() reports the target at once while presentationValue() moves there over
    // animationDuration.
    slider->setValue(100, true);
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(slider->presentationValue(), 0);
    clock.advance(Slider::animationDuration / 2);
    EXPECT_GT(slider->presentationValue(), 0);
    EXPECT_LT(slider->presentationValue(), 100);
    // Half a duration plus a whole one is past the end, so the shown value has arrived.
    clock.advance(Slider::animationDuration);
    EXPECT_EQ(slider->presentationValue(), 100);
    slider->layoutIfNeeded();
    EXPECT_FALSE(slider->needsLayout());
    // At 100 the thumb's right edge meets the track's right end, x 302.
    EXPECT_EQ(slider->subviews().back()->frame().maxX(), 302); // the thumb at the right end

    slider->setValue(50, true);
    // A set without animation ends the running animation and is shown at once.
    slider->setValue(20); // without animation: drawn there at once
    EXPECT_EQ(slider->presentationValue(), 20);
}

TEST(SliderTest, DrawsTheValueAsAShareOfTheTrack)
{
    struct Case {
        float value;
        int filledUpTo; // the first column of the track not in the minimum tint
    };
    // Track from x 2 to 302; an invisible 10 x 10 thumb, as a slider used as a display has.
    const Case cases[] = {{37, 113}, {150, 302}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto slider = Slider::make({0, 0, 304, 31});
        slider->setMaximumValue(100);
        slider->setMinimumTrackTintColor(Color::white());
        slider->setMaximumTrackTintColor(Color::fromRGB(1, 0, 0));
        // A blank 10 x 10 image hides the thumb, so row 15 shows only the two track tints.
        slider->setThumbImage(Image::make(10, 10), ControlState::normal);
        slider->setValue(c.value);
        auto image = Snapshot::image(*slider, 1);
        ASSERT_TRUE(image);
        for (int x = 2; x < 302; ++x) {
            const Color expected = x < c.filledUpTo ? Color::white() : Color::fromRGB(1, 0, 0);
            ASSERT_EQ(image->colorAt(x, 15), expected) << x;
        }
        // Nothing but the track: no thumb above or below it.
        for (int y : {0, 12, 17, 30})
            for (int x = 0; x < 304; ++x)
                ASSERT_EQ(image->colorAt(x, y).alpha, 0) << x << "," << y;
    }
}
