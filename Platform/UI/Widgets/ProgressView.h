#pragma once

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Observe/Observation.h"
#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Views/View.h"

#include <memory>
#include <optional>

namespace foundation {
class Progress;
}

namespace ui {

enum class ProgressViewStyle { defaultStyle, bar };

// A horizontal bar that shows a progress from 0 to 1: the track over the whole bounds in the
// track tint (else a translucent grey), and from its left end the done part in the progress
// tint (else the tint colour, else the system blue). An observed Progress drives the value:
// each change of its fraction completed sets the progress, on the main thread. Values outside
// 0..1 are clamped; not-a-number is ignored. While a set with animation moves the bar, it asks
// to be drawn again at each step, until the bar has arrived (a kept drawing changes only when
// asked). Main thread only.
class ProgressView : public View {
public:
    static constexpr double intrinsicHeight = 4;
    static constexpr double animationDuration = 0.25;
    static constexpr double stepsPerSecond = 60;

    ~ProgressView() override;

    static std::shared_ptr<ProgressView> make(ProgressViewStyle style = ProgressViewStyle::defaultStyle)
    {
        return View::create<ProgressView>(style);
    }

    ProgressViewStyle progressViewStyle() const { return m_style; }
    void setProgressViewStyle(ProgressViewStyle style);

    float progress() const { return m_progress; }
    // The progress as drawn: it moves to a value set with animation over animationDuration.
    float presentationProgress() const;
    void setProgress(float progress, bool animated = false);

    std::optional<Color> tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<Color> color);
    std::optional<Color> progressTintColor() const { return m_progressTint; }
    void setProgressTintColor(std::optional<Color> color);
    std::optional<Color> trackTintColor() const { return m_trackTint; }
    void setTrackTintColor(std::optional<Color> color);

    // Observed from now on (its current fraction at once); none stops observing.
    const std::shared_ptr<foundation::Progress>& observedProgress() const { return m_observedProgress; }
    void setObservedProgress(std::shared_ptr<foundation::Progress> progress);

    Size intrinsicContentSize() const override { return {noIntrinsicMetric, intrinsicHeight}; }
    void drawRect(const Rect& rect) override;

protected:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::defaultStyle);

private:
    // How far the animation has gone: 1 or more once it has arrived.
    double animationFraction() const;
    void scheduleStep();
    void cancelStep();

    ProgressViewStyle m_style;
    float m_progress{0};
    float m_animationFrom{0};
    double m_animationStart{0};
    bool m_animating{false};
    dispatch::TimerId m_stepTimer{0};
    std::optional<Color> m_tintColor;
    std::optional<Color> m_progressTint;
    std::optional<Color> m_trackTint;
    std::shared_ptr<foundation::Progress> m_observedProgress;
    observe::Observation m_observation;
};

} // namespace ui
