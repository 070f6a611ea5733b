#pragma once

#include "Player/PlayerSeekableModel.h"
#include "Platform/UI/Widgets/Slider.h"

#include <memory>

// The seek slider: a slider that also draws the media's cached, seekable ranges as green
// segments along its track. The ranges and their length (`maxValue`, seconds) are independent
// of the slider's own value and maximum. Main thread only.
class PlayerSlider : public ui::Slider {
public:
    static std::shared_ptr<PlayerSlider> make() { return ui::View::create<PlayerSlider>(); }

    // A plain, empty view pinned to the slider's edges; made on first read.
    std::shared_ptr<ui::View> cachedView();
    void setCachedView(std::shared_ptr<ui::View> view) { m_cachedView = std::move(view); }

    // The ranges to draw, in order; null until set. A stored list is never changed.
    const PlayerSeekableRanges& ranges() const { return m_ranges; }
    void setRanges(PlayerSeekableRanges ranges) { m_ranges = std::move(ranges); }
    // The length in seconds that the track's full width stands for; 0 at first.
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double maxValue) { m_maxValue = maxValue; }

    // Replaces both values and marks the slider for redrawing.
    void setSeekableRanges(PlayerSeekableRanges ranges, double maxValue);

    // Strokes each range at 2 points below the track's top edge, with a line as thick as the
    // track less 2 points. Nothing is drawn without ranges or without a positive, finite
    // maxValue (the duration is 0 until the file reports one).
    void drawRect(const ui::Rect& rect) override;

protected:
    PlayerSlider() = default;
    void build() override;

private:
    void _setupUI();
    void _layout();

    std::shared_ptr<ui::View> m_cachedView;
    PlayerSeekableRanges m_ranges;
    double m_maxValue{0};
};
