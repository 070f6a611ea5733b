/*
 * Implements the slider as a control with three subviews made in build: two plain views for the
 * filled and unfilled parts of the track, and an image view for the thumb. layoutSubviews places
 * all three from the bounds, the range and presentationValue. The value and range setters keep the
 * value clamped into the range and ask for layout and display. An animated setValue schedules one
 * timer, at animationDuration, that ends the animation and lays out again. Tracking starts on the
 * thumb grown to the minimum touch target, maps the finger's x back to a value through
 * valueForThumbCenter, and sends valueChanged on each change or once when the finger lifts.
 */
#include "Platform/UI/Widgets/Slider.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Platform/UI/Views/ViewAnimation.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The smallest side, in points, of the area that starts a drag on the thumb.
constexpr double minimumTouchTarget = 44;
constexpr double trackInset = 2;

Color defaultTintColor()
{
    return Color::fromRGB(0.0, 122.0 / 255, 1.0);
}

Color defaultMaximumTrackColor()
{
    return Color::fromRGB(120.0 / 255, 120.0 / 255, 128.0 / 255, 0.2);
}

} // namespace

Slider::~Slider()
{
    // Cancels a pending end-of-animation timer, whose callback would otherwise run later against a
    // weak pointer.
    if (m_animationTimer)
        dispatch::RunLoop::main().cancelTimer(m_animationTimer);
}

void Slider::build()
{
    Control::build();
    m_minimumTrackView = View::make();
    m_maximumTrackView = View::make();
    m_thumbView = ImageView::make();
    // The track parts take no touches, so touches on them reach the slider itself.
    for (const auto& part : {m_minimumTrackView, m_maximumTrackView}) {
        part->setUserInteractionEnabled(false);
        addSubview(part);
    }
    addSubview(m_thumbView); // an image view takes no touches: they reach the slider
    setNeedsLayout();
}

float Slider::presentationValue() const
{
    if (!m_animating)
        return m_value;
    const double t = (dispatch::clock().now() - m_animationStart) / animationDuration;
    if (t >= 1)
        return m_value;
    const double eased = ViewAnimation::ease(AnimationCurve::easeInOut, std::max(0.0, t));
    return static_cast<float>(m_animationFrom + (m_value - m_animationFrom) * eased);
}

void Slider::setValue(float value, bool animated)
{
    DISPATCH_ASSERT_MAIN();
    if (std::isnan(value))
        return;
    // The drawn value is read while any running animation is still in effect, so a new animation
    // starts from where the thumb is.
    const float from = presentationValue();
    if (m_animationTimer) {
        dispatch::RunLoop::main().cancelTimer(m_animationTimer);
        m_animationTimer = 0;
    }
    // Clearing the flag first means a non-animated set, or an animated set to the drawn value,
    // ends any running animation.
    m_animating = false;
    m_value = std::clamp(value, m_minimumValue, m_maximumValue);
    if (animated && from != m_value) {
        m_animating = true;
        m_animationFrom = from;
        m_animationStart = dispatch::clock().now();
        std::weak_ptr<Slider> weakSelf = sharedAs<Slider>();
        // Only one timer fires, at the end of the animation.
        m_animationTimer = dispatch::RunLoop::main().addTimer(animationDuration, [weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->m_animationTimer = 0;
                self->m_animating = false;
                // Lays out again so the thumb settles at the target once the animation is over.
                self->valueDidChange();
            }
        });
    }
    valueDidChange();
}

void Slider::setMinimumValue(float value)
{
    if (std::isnan(value))
        return;
    m_minimumValue = value;
    // Setting a minimum of 2 while the maximum is 1 raises the maximum to 2, and the value becomes
    // 2.
    m_maximumValue = std::max(m_maximumValue, value);
    m_value = std::clamp(m_value, m_minimumValue, m_maximumValue);
    valueDidChange();
}

void Slider::setMaximumValue(float value)
{
    if (std::isnan(value))
        return;
    m_maximumValue = value;
    // This mirrors setMinimumValue: a maximum below the minimum lowers the minimum to it.
    m_minimumValue = std::min(m_minimumValue, value);
    m_value = std::clamp(m_value, m_minimumValue, m_maximumValue);
    valueDidChange();
}

void Slider::valueDidChange()
{
    setNeedsLayout();
    setNeedsDisplay();
}

void Slider::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    appearanceDidChange();
}

void Slider::setMinimumTrackTintColor(std::optional<Color> color)
{
    m_minimumTrackTint = color;
    appearanceDidChange();
}

void Slider::setMaximumTrackTintColor(std::optional<Color> color)
{
    m_maximumTrackTint = color;
    appearanceDidChange();
}

void Slider::setThumbTintColor(std::optional<Color> color)
{
    m_thumbTint = color;
    // The cached default thumb was drawn in the old tint, so it is dropped and redrawn at the next
    // layout.
    m_defaultThumb.reset();
    appearanceDidChange();
}

void Slider::appearanceDidChange()
{
    setNeedsLayout();
    setNeedsDisplay();
}

std::shared_ptr<Image> Slider::thumbImageForState(ControlState state) const
{
    // Only an image set for exactly this state value is found; combined states do not match their
    // parts.
    auto found = m_thumbImages.find(static_cast<unsigned>(state));
    return found == m_thumbImages.end() ? nullptr : found->second;
}

void Slider::setThumbImage(std::shared_ptr<Image> image, ControlState state)
{
    if (image)
        m_thumbImages[static_cast<unsigned>(state)] = std::move(image);
    else
        m_thumbImages.erase(static_cast<unsigned>(state));
    // A thumb image of another height can change the intrinsic height.
    invalidateIntrinsicContentSize();
    appearanceDidChange();
}

std::shared_ptr<Image> Slider::currentThumbImage() const
{
    if (auto image = thumbImageForState(state()))
        return image;
    // Falls back to the normal state's image; nullptr means the default thumb.
    return thumbImageForState(ControlState::normal);
}

Size Slider::thumbSize() const
{
    if (auto image = currentThumbImage())
        return image->size();
    return {defaultThumbDiameter, defaultThumbDiameter};
}

Rect Slider::trackRectForBounds(const Rect& bounds) const
{
    const double width = std::max(0.0, bounds.width() - 2 * trackInset);
    // In bounds 31 high, the track sits floor((31 − 4) / 2) = 13 points below the top.
    const double y = bounds.minY() + std::floor((bounds.height() - trackHeight) / 2);
    return {bounds.minX() + trackInset, y, width, trackHeight};
}

Rect Slider::thumbRectForBounds(const Rect& bounds, const Rect& trackRect, float value) const
{
    const Size size = thumbSize();
    const double range = static_cast<double>(m_maximumValue) - m_minimumValue;
    // An empty range gives fraction 0, so the thumb rests at the left end.
    const double fraction = range > 0 ? std::clamp((static_cast<double>(value) - m_minimumValue) / range, 0.0, 1.0) : 0.0;
    // A track 196 wide with a 28-wide thumb gives a travel of 168. Value 0.5 in 0..1 puts the left
    // edge 84 in.
    const double travel = std::max(0.0, trackRect.width() - size.width);
    return {trackRect.minX() + travel * fraction, trackRect.midY() - size.height / 2, size.width, size.height};
}

float Slider::valueForThumbCenter(double x) const
{
    const Rect track = trackRectForBounds(bounds());
    const double width = thumbSize().width;
    const double travel = track.width() - width;
    // When the thumb is at least as wide as the track, dragging leaves the value unchanged.
    if (travel <= 0)
        return m_value;
    // x is the thumb's centre, so half the thumb is subtracted to get its left edge. With track
    // minX 2, width 196 and a 28-wide thumb, x = 100 gives (100 − 14 − 2) / 168 = 0.5.
    const double fraction = std::clamp((x - width / 2 - track.minX()) / travel, 0.0, 1.0);
    const double value = m_minimumValue + fraction * (static_cast<double>(m_maximumValue) - m_minimumValue);
    // The conversion back to float is clamped again so rounding cannot leave the range.
    return std::clamp(static_cast<float>(value), m_minimumValue, m_maximumValue);
}

Size Slider::intrinsicContentSize() const
{
    // With the default thumb, this is max(31, 28) = 31.
    return {noIntrinsicMetric, std::max(intrinsicHeight, thumbSize().height)};
}

Color Slider::minimumTrackColor() const
{
    return m_minimumTrackTint.value_or(m_tintColor.value_or(defaultTintColor()));
}

Color Slider::maximumTrackColor() const
{
    return m_maximumTrackTint.value_or(defaultMaximumTrackColor());
}

void Slider::layoutSubviews()
{
    const Rect box = bounds();
    const Rect track = trackRectForBounds(box);
    const Rect thumb = thumbRectForBounds(box, track, presentationValue());
    // The filled part is exactly proportional to the value; the split always lies under the
    // thumb, so a slider with an invisible thumb shows the value as a share of its track.
    const double range = static_cast<double>(m_maximumValue) - m_minimumValue;
    const double fraction = range > 0 ? std::clamp((presentationValue() - m_minimumValue) / range, 0.0, 1.0) : 0.0;
    // The split is proportional to the whole track width, not to the thumb's travel.
    const double split = track.minX() + track.width() * fraction;
    m_minimumTrackView->setFrame({track.minX(), track.minY(), split - track.minX(), track.height()});
    m_maximumTrackView->setFrame({split, track.minY(), track.maxX() - split, track.height()});
    m_minimumTrackView->setBackgroundColor(minimumTrackColor());
    m_maximumTrackView->setBackgroundColor(maximumTrackColor());

    std::shared_ptr<Image> image = currentThumbImage();
    if (!image) {
        // The default thumb is drawn once and reused until the thumb tint changes.
        if (!m_defaultThumb) {
            ImageContext context({defaultThumbDiameter, defaultThumbDiameter});
            context.begin();
            // The circle is inset half a point so the 0.5-point stroke stays inside the image.
            const Rect circle{0.5, 0.5, defaultThumbDiameter - 1, defaultThumbDiameter - 1};
            BezierPath path = BezierPath::ovalInRect(circle);
            path.setLineWidth(0.5);
            context.context().setFillColor(m_thumbTint.value_or(Color::white()));
            context.context().setStrokeColor(Color::black().withAlpha(0.15));
            context.context().fillPath(path);
            context.context().strokePath(path);
            context.end();
            m_defaultThumb = context.image();
        }
        image = m_defaultThumb;
    }
    // Setting the same image again would invalidate the image view's intrinsic size and redraw it
    // for nothing.
    if (m_thumbView->image() != image)
        m_thumbView->setImage(image);
    m_thumbView->setFrame(thumb);
}

bool Slider::beginTracking(const Touch& touch)
{
    const Point p = touch.locationInView(this);
    const Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), presentationValue());
    // A 28-point thumb grows by 8 on each side, giving 44.
    const double dx = std::max(0.0, (minimumTouchTarget - thumb.width()) / 2);
    const double dy = std::max(0.0, (minimumTouchTarget - thumb.height()) / 2);
    // A touch outside the grown thumb does not start tracking.
    if (!thumb.insetBy(-dx, -dy).contains(p))
        return false;
    // A drag stops a running animation, so the drawn value jumps to the stored target that the
    // drag works from.
    if (m_animating) {
        m_animating = false;
        if (m_animationTimer) {
            dispatch::RunLoop::main().cancelTimer(m_animationTimer);
            m_animationTimer = 0;
        }
    }
    // Saved for the non-continuous valueChanged check in endTracking.
    m_valueAtTouchDown = m_value;
    // Keeps the finger's offset from the thumb's centre, so the thumb does not jump under it. A
    // touch 5 points right of centre stays 5 points right.
    m_grabOffset = p.x - thumb.midX();
    return true;
}

bool Slider::continueTracking(const Touch& touch)
{
    const float value = valueForThumbCenter(touch.locationInView(this).x - m_grabOffset);
    if (value != m_value) {
        m_value = value;
        valueDidChange();
        if (m_continuous)
            sendActionsForControlEvents(ControlEvent::valueChanged);
    }
    return true;
}

void Slider::endTracking(const Touch* touch)
{
    // A null touch means the drag was cancelled: the value is kept and no valueChanged is sent.
    if (!touch)
        return;
    // For a continuous slider, this may send valueChanged one last time.
    continueTracking(*touch); // where the finger lifted
    if (!m_continuous && m_value != m_valueAtTouchDown)
        sendActionsForControlEvents(ControlEvent::valueChanged);
}

void Slider::stateDidChange()
{
    Control::stateDidChange();
    // Entering or leaving highlighted can switch to a thumb image of another size.
    invalidateIntrinsicContentSize(); // a state's thumb image may differ in size
    setNeedsLayout();
}

} // namespace ui
