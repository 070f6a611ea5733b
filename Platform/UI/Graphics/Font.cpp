/*
 * Holds fonts as family, point size and weight, and measures text with Pango on cairo. Both
 * measuring and drawing build their layout through makeLayout. It fixes the resolution at 72 dpi
 * and turns hinting off, so a size unit is one point and measured sizes match drawn ones.
 * Measurements run on a per-thread 1 x 1 image surface, not on a real target.
 */
#include "Platform/UI/Graphics/Font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <sstream>

namespace ui {

namespace {

constexpr double pointsPerInch = 72;

double fromPango(int units)
{
    // PANGO_SCALE is Pango's fixed-point factor: 17 points are 17 × PANGO_SCALE units.
    return static_cast<double>(units) / PANGO_SCALE;
}

// A cairo context on a 1 x 1 surface: enough for measuring, never drawn into.
cairo_t* measuringContext()
{
    // One surface and context per thread, made on first use and destroyed when the thread exits,
    // so measuring never shares a cairo context between threads.
    thread_local struct Holder {
        cairo_surface_t* surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)};
        cairo_t* cr{cairo_create(surface)};
        ~Holder()
        {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    } holder;
    return holder.cr;
}

} // namespace

// An empty family falls back to the system family; a zero, negative, infinite or NaN size falls
// back to 17 points.
Font::Font(std::string familyName, double pointSize, FontWeight weight)
    : m_familyName(familyName.empty() ? std::string(systemFamilyName) : std::move(familyName)),
      m_pointSize(std::isfinite(pointSize) && pointSize > 0 ? pointSize : defaultPointSize), m_weight(weight)
{
}

Font Font::systemFontOfSize(double pointSize)
{
    return Font(systemFamilyName, pointSize);
}

Font Font::boldSystemFontOfSize(double pointSize)
{
    return Font(systemFamilyName, pointSize, FontWeight::bold);
}

Font Font::withSize(double pointSize) const
{
    return Font(m_familyName, pointSize, m_weight);
}

PangoFontDescription* Font::makePangoDescription() const
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, m_familyName.c_str());
    // Absolute size: at 72 units per inch a point is one unit of the layout.
    pango_font_description_set_absolute_size(description, m_pointSize * PANGO_SCALE);
    pango_font_description_set_weight(description, m_weight == FontWeight::bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return description;
}

PangoLayout* Font::makeLayout(cairo_t* cr, std::string_view text, std::optional<double> maxWidth, int maxLines) const
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    // At 72 dpi one point is one user-space unit, which matches the absolute size set in
    // makePangoDescription.
    pango_cairo_context_set_resolution(context, pointsPerInch);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Makes the layout pick up the resolution and font options just set on its context.
    pango_layout_context_changed(layout);

    PangoFontDescription* description = makePangoDescription();
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

    // Only a finite positive width turns on wrapping or ellipsizing; otherwise maxLines is
    // ignored.
    if (maxWidth && *maxWidth > 0 && std::isfinite(*maxWidth)) {
        pango_layout_set_width(layout, static_cast<int>(*maxWidth * PANGO_SCALE));
        // One line: no wrapping, the line is cut with an ellipsis. Above one: a negative Pango
        // height counts lines, so 3 caps the wrapped text at 3 lines with an ellipsis. Zero or
        // less: wrap without a cap.
        if (maxLines == 1) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        } else {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (maxLines > 1) {
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
                pango_layout_set_height(layout, -maxLines);
            }
        }
    }
    return layout;
}

double Font::lineHeight() const
{
    // An empty layout still has one line's logical height; unlike sizeOfText, this value is not
    // rounded up.
    PangoLayout* layout = makeLayout(measuringContext(), "", std::nullopt, 1);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return fromPango(logical.height);
}

Size Font::sizeOfText(std::string_view text, std::optional<double> maxWidth, int maxLines) const
{
    if (text.empty())
        return {0, 0};
    PangoLayout* layout = makeLayout(measuringContext(), text, maxWidth, maxLines);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // Rounded up so a frame sized from this does not cut off the last fraction: 41.3 x 20.1
    // becomes 42 x 21.
    return {std::ceil(fromPango(logical.width)), std::ceil(fromPango(logical.height))};
}

std::string Font::description() const
{
    std::ostringstream out;
    out << "<Font " << m_familyName << ' ' << m_pointSize << "pt" << (m_weight == FontWeight::bold ? " bold" : "") << '>';
    return out.str();
}

} // namespace ui
