#pragma once

#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Widgets/Control.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/Dispatch/RunLoop.h"

#include <map>
#include <memory>
#include <optional>

namespace ui {

class ImageView;

// A horizontal slider: a value between a minimum and a maximum, a track and a thumb that the
// finger drags.
//
// The value is always inside the range; setting the range moves the value into it (and a
// minimum above the maximum takes the maximum along). Not-a-number values are ignored.
// Dragging starts on the thumb (grown to a 44-point touch target) and moves the value with
// the finger; a continuous slider sends valueChanged at each move that changes the value, a
// non-continuous one sends it once when the finger lifts, if the value changed since the
// touch went down. A cancelled drag keeps its value and sends no valueChanged. The slider is
// highlighted (state highlighted) while it tracks.
//
// The track and the thumb are private subviews (so a subclass's drawRect draws beneath them):
// the part of the track up to the value's share of its width (which lies under the thumb) in
// the minimum track tint (else the tint colour),
// the rest in the maximum track tint (else a translucent grey), and the thumb image of the
// current state (else that of the normal state, else a default round white thumb, tinted by
// the thumb tint). Main thread only.
class Slider : public Control {
public:
    static constexpr double defaultThumbDiameter = 28;
    static constexpr double trackHeight = 4;
    static constexpr double intrinsicHeight = 31;
    static constexpr double animationDuration = 0.25;

    static std::shared_ptr<Slider> make(Rect frame = {})
    {
        auto slider = View::create<Slider>();
        slider->setFrame(frame);
        return slider;
    }

    ~Slider() override;

    float value() const { return m_value; }
    // The value as drawn: it moves to a value set with animation over animationDuration.
    float presentationValue() const;
    void setValue(float value, bool animated = false);
    float minimumValue() const { return m_minimumValue; }
    void setMinimumValue(float value); // 0 at first
    float maximumValue() const { return m_maximumValue; }
    void setMaximumValue(float value); // 1 at first
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    // Colours; none means the default described above.
    std::optional<Color> tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);
    std::optional<Color> minimumTrackTintColor() const { return m_minimumTrackTint; }
    void setMinimumTrackTintColor(std::optional<Color> color);
    std::optional<Color> maximumTrackTintColor() const { return m_maximumTrackTint; }
    void setMaximumTrackTintColor(std::optional<Color> color);
    std::optional<Color> thumbTintColor() const { return m_thumbTint; }
    void setThumbTintColor(std::optional<Color> color);

    // The image set for exactly that state, or none (a new slider has none of its own).
    std::shared_ptr<Image> thumbImageForState(ControlState state) const;
    void setThumbImage(std::shared_ptr<Image> image, ControlState state);
    // The image the thumb shows now; none when the default thumb is drawn.
    std::shared_ptr<Image> currentThumbImage() const;

    // The track: 4 points high, 2 points in from the left and right, centred vertically
    // (rounded down to a whole point).
    virtual Rect trackRectForBounds(const Rect& bounds) const;
    // The thumb at `value`: its image size (or the default thumb's), centred on the track
    // vertically, its left edge travelling from the track's left end (at the minimum) to
    // where its right edge meets the track's right end (at the maximum).
    virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, float value) const;

    Size intrinsicContentSize() const override;
    void layoutSubviews() override;

protected:
    Slider() = default;
    void build() override;
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch* touch) override;
    void stateDidChange() override;

private:
    Size thumbSize() const;
    void valueDidChange();
    void appearanceDidChange();
    float valueForThumbCenter(double x) const;
    Color minimumTrackColor() const;
    Color maximumTrackColor() const;

    float m_value{0};
    float m_minimumValue{0};
    float m_maximumValue{1};
    bool m_continuous{true};
    std::optional<Color> m_tintColor;
    std::optional<Color> m_minimumTrackTint;
    std::optional<Color> m_maximumTrackTint;
    std::optional<Color> m_thumbTint;
    std::map<unsigned, std::shared_ptr<Image>> m_thumbImages;
    mutable std::shared_ptr<Image> m_defaultThumb; // drawn on demand for the thumb tint

    // Animation of the drawn value.
    float m_animationFrom{0};
    double m_animationStart{0};
    bool m_animating{false};
    dispatch::TimerId m_animationTimer{0};

    // Dragging.
    float m_valueAtTouchDown{0};
    double m_grabOffset{0};

    std::shared_ptr<View> m_minimumTrackView;
    std::shared_ptr<View> m_maximumTrackView;
    std::shared_ptr<ImageView> m_thumbView;
};

} // namespace ui
