/*
 * Implements the label. Every setter that changes measurement goes through textDidChange, which
 * drops the cached intrinsic size and asks for layout and display; colour and alignment only ask
 * for display. intrinsicContentSize measures through the Font, wrapping at the preferred max
 * layout width, and caches the result. sizeThatFits measures against the offered width. drawRect
 * builds a Pango layout at the bounds' width, sets its alignment and shows it with cairo, clipped
 * to the bounds and centred vertically.
 */
#include "Platform/UI/Widgets/Label.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/GraphicsContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

Label::Label()
{
    setUserInteractionEnabled(false);
}

void Label::setText(std::optional<std::string> text)
{
    DISPATCH_ASSERT_MAIN();
    m_text = std::move(text);
    textDidChange();
}

void Label::setFont(Font font)
{
    m_font = std::move(font);
    textDidChange();
}

void Label::setTextColor(Color color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // A negative count becomes 0, which means unlimited lines.
    m_numberOfLines = std::max(0, lines);
    textDidChange();
}

void Label::setPreferredMaxLayoutWidth(double width)
{
    // NaN or an infinite width becomes 0, which means no wrapping.
    m_preferredMaxLayoutWidth = std::isfinite(width) ? std::max(0.0, width) : 0.0;
    textDidChange();
}

void Label::textDidChange()
{
    // The cache is cleared before invalidating, so the solve that follows measures the new text.
    m_intrinsicSize.reset();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

Size Label::intrinsicContentSize() const
{
    // The layout pass asks on every solve; the text is measured again only after a change.
    if (m_intrinsicSize)
        return *m_intrinsicSize;
    Size size{0, 0};
    if (m_text && !m_text->empty()) {
        std::optional<double> wrapWidth;
        // A single-line label never wraps, so no wrap width is passed.
        if (m_numberOfLines != 1 && m_preferredMaxLayoutWidth > 0)
            wrapWidth = m_preferredMaxLayoutWidth;
        size = m_font.sizeOfText(*m_text, wrapWidth, m_numberOfLines);
    }
    m_intrinsicSize = size;
    return size;
}

Size Label::sizeThatFits(Size size) const
{
    if (!m_text || m_text->empty())
        return {0, 0};
    std::optional<double> wrapWidth;
    // An offered width of 0 or less leaves the text unwrapped.
    if (m_numberOfLines != 1 && size.width > 0)
        wrapWidth = size.width;
    return m_font.sizeOfText(*m_text, wrapWidth, m_numberOfLines);
}

void Label::drawRect(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || !m_text || m_text->empty())
        return;
    const Rect box = bounds();
    if (box.width() <= 0 || box.height() <= 0)
        return;

    cairo_t* cr = context->cairo();
    PangoLayout* layout = m_font.makeLayout(cr, *m_text, box.width(), m_numberOfLines);
    switch (m_alignment) {
    case TextAlignment::left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case TextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    }
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango extents come in Pango units; dividing by PANGO_SCALE gives points.
    const double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;

    context->saveState();
    context->clipToRect(box);
    // The colour's alpha is multiplied by the context's alpha.
    const double alpha = m_textColor.alpha * context->alpha();
    cairo_set_source_rgba(cr, m_textColor.red, m_textColor.green, m_textColor.blue, alpha);
    // With bounds 40 high and text 20 high, the text starts 10 below the top. Taller text gets a
    // negative offset, and the clip trims it.
    cairo_move_to(cr, box.minX(), box.minY() + (box.height() - textHeight) / 2);
    pango_cairo_show_layout(cr, layout);
    context->restoreState();
    // The layout made by makeLayout is released here, after the cairo state is restored.
    g_object_unref(layout);
}

std::string Label::description() const
{
    return "<Label text=" + (m_text ? "\"" + *m_text + "\"" : std::string("none")) + " " + m_font.description() + ">";
}

} // namespace ui
