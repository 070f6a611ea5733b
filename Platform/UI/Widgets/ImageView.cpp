/*
 * Implements the image view. Setting an image or a content mode marks the view for display, and
 * setting an image also invalidates the intrinsic size. drawRect draws the image into the rect
 * that imageRect works out from the bounds, the image's own size and the content mode. Measuring
 * reports the image's size, or with no image it reports no intrinsic metric from
 * intrinsicContentSize and zero from sizeThatFits.
 */
#include "Platform/UI/Widgets/ImageView.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/GraphicsContext.h"

#include <algorithm>
#include <sstream>

namespace ui {

ImageView::ImageView()
{
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    DISPATCH_ASSERT_MAIN();
    m_image = std::move(image);
    // A new image can have a different size, so layout must solve again.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    setNeedsDisplay();
}

Rect ImageView::imageRect() const
{
    if (!m_image)
        return {};
    const Rect box = bounds();
    const Size own = m_image->size();
    // An image with no area returns the zero rect, which keeps the aspect modes from dividing by
    // zero.
    if (own.width <= 0 || own.height <= 0)
        return {};
    Size drawn = own;
    switch (m_contentMode) {
    case ContentMode::scaleToFill:
        return box;
    case ContentMode::scaleAspectFit:
    case ContentMode::scaleAspectFill: {
        const double sx = box.width() / own.width;
        const double sy = box.height() / own.height;
        // For bounds of 200 x 100 and a 50 x 50 image, sx is 4 and sy is 2. Fit takes 2, giving
        // 100 x 100 at x 50. Fill takes 4, giving 200 x 200, which overflows by 50 above and
        // below.
        const double s = m_contentMode == ContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        drawn = {own.width * s, own.height * s};
        break;
    }
    case ContentMode::center:
        break;
    }
    // In center mode the drawn size stays the image's own, so an image larger than the bounds gets
    // a negative origin.
    return {box.midX() - drawn.width / 2, box.midY() - drawn.height / 2, drawn.width, drawn.height};
}

Size ImageView::intrinsicContentSize() const
{
    if (!m_image)
        return {noIntrinsicMetric, noIntrinsicMetric};
    return m_image->size();
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size{0, 0};
}

void ImageView::drawRect(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    const Rect target = imageRect();
    // With no image, imageRect has already returned the zero rect, so the image check and the
    // empty check agree.
    if (!context || !m_image || target.isEmpty())
        return;
    context->drawImage(*m_image, target);
}

std::string ImageView::description() const
{
    std::ostringstream out;
    out << "<ImageView image=";
    if (m_image)
        out << m_image->size().width << 'x' << m_image->size().height;
    else
        out << "none";
    out << '>';
    return out.str();
}

} // namespace ui
