/*
 * Draws seekable ranges as green fills along a 100 by 1 point image, placing seconds on x in
 * proportion to maxValue.
 */
#include "Player/Views/PlayerSeekableImageView.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Graphics/ImageContext.h"

#include <cmath>

namespace {

constexpr ui::Color rangeColor{0, 1, 0, 1};
constexpr const char* skippedRangeLine = "seekable range not rendered: ";

} // namespace

std::shared_ptr<ui::Image> PlayerSeekableImageView::seekableImage(const PlayerSeekableRanges& ranges, double maxValue)
{
    ui::ImageContext context({imageWidth, 1}, 0, false);
    context.begin();
    if (ranges && std::isfinite(maxValue) && maxValue > 0) {
        for (const PlayerSeekableModel& range : *ranges) {
            // With maxValue 200, a range from 50 to 100 fills x 25 to 50.
            const double x0 = range.start() * imageWidth / maxValue;
            const double x1 = range.end() * imageWidth / maxValue;
            // A range whose mapped ends are not finite is logged and skipped; the others still
            // draw.
            if (!std::isfinite(x0) || !std::isfinite(x1)) {
                foundation::Log::system(skippedRangeLine + range.description());
                continue;
            }
            context.context().setFillColor(rangeColor);
            context.context().fillRect({x0, 0, x1 - x0, 1});
        }
    }
    // The image is read before end() closes the context.
    std::shared_ptr<ui::Image> image = context.image();
    context.end();
    return image;
}
