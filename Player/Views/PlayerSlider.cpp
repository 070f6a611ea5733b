/*
 * Draws seekable ranges over a slider's track. setSeekableRanges stores the ranges and the length,
 * logs any range with a non-finite start or end, and asks for a redraw. drawRect maps each range
 * proportionally onto the track rect and strokes it in green. The cached view is only added and
 * pinned to the slider's edges.
 */
#include "Player/Views/PlayerSlider.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/GraphicsContext.h"

#include <cmath>

namespace {

constexpr ui::Color rangeColor{0, 1, 0, 1};
constexpr const char* skippedRangeLine = "seekable range not drawn: ";

bool isFinite(const PlayerSeekableModel& range)
{
    return std::isfinite(range.start()) && std::isfinite(range.end());
}

} // namespace

void PlayerSlider::build()
{
    Slider::build();
    _setupUI();
    _layout();
}

std::shared_ptr<ui::View> PlayerSlider::cachedView()
{
    if (!m_cachedView)
        m_cachedView = ui::View::make();
    return m_cachedView;
}

void PlayerSlider::_setupUI()
{
    addSubview(cachedView());
}

void PlayerSlider::_layout()
{
    layout::make(*cachedView(), [this](layout::ConstraintMaker& m) { m.edges().equalTo(*this); });
}

void PlayerSlider::setSeekableRanges(PlayerSeekableRanges ranges, double maxValue)
{
    DISPATCH_ASSERT_MAIN();
    // Only logged here: such ranges stay in the list, and drawRect skips them.
    if (ranges)
        for (const PlayerSeekableModel& range : *ranges)
            if (!isFinite(range))
                foundation::Log::system(skippedRangeLine + range.description());
    setRanges(std::move(ranges));
    setMaxValue(maxValue);
    setNeedsDisplay();
}

void PlayerSlider::drawRect(const ui::Rect&)
{
    ui::GraphicsContext* context = ui::GraphicsContext::current();
    // Without a current graphics context there is nothing to stroke into.
    if (!context || !m_ranges || m_ranges->empty() || !std::isfinite(m_maxValue) || m_maxValue <= 0)
        return;
    const ui::Rect r = trackRectForBounds(bounds());
    ui::BezierPath path;
    context->setStrokeColor(rangeColor);
    path.setLineWidth(r.height() - 2);
    const double y = r.minY() + 2;
    for (const PlayerSeekableModel& range : *m_ranges) {
        // On a 200-point track starting at x 10 with maxValue 100, a range from 25 to 50 spans x
        // 60 to 110.
        const double x0 = r.minX() + r.width() * range.start() / m_maxValue;
        const double x1 = r.minX() + r.width() * range.end() / m_maxValue;
        if (!std::isfinite(x0) || !std::isfinite(x1))
            continue; // a non-finite point would put the whole context into an error state
        // The path keeps its earlier segments: each stroke draws them again with the new one.
        path.moveTo({x0, y});
        path.addLineTo({x1, y});
        context->strokePath(path);
    }
}
