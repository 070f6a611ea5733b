#pragma once

#include "Platform/UI/Views/View.h"

#include <memory>

namespace ui {

class Slider;

// The system volume view: a view whose first subview is a slider that shows and sets the
// audio session's output volume (see AudioSession).
//
// Two process-wide settings, read when a view is made, let tests take either road of code
// that looks for the slider: whether the view answers volumeSlider() (off at first), and
// whether it has the slider at all (on at first; off, its first subview is a plain route
// view and it has no slider). Main thread only.
class VolumeView : public View {
public:
    static std::shared_ptr<VolumeView> make(Rect frame = {});

    static void setAnswersVolumeSlider(bool answers);
    static bool answersVolumeSliderSetting();
    static void setHasVolumeSlider(bool has);
    static bool hasVolumeSliderSetting();
    // Both settings back to their defaults (tests).
    static void resetSettings();

    // Whether this view answers volumeSlider().
    bool respondsToVolumeSlider() const { return m_answersVolumeSlider; }
    // The slider inside; none when the view does not answer or has no slider.
    std::shared_ptr<Slider> volumeSlider() const;

    static constexpr double intrinsicWidth = 150;
    Size intrinsicContentSize() const override;
    void layoutSubviews() override;

protected:
    VolumeView() = default;
    void build() override;

private:
    bool m_answersVolumeSlider{false};
    std::shared_ptr<Slider> m_slider;
};

} // namespace ui
