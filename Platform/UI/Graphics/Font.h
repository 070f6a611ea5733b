#pragma once

#include "Platform/UI/Graphics/Geometry.h"

#include <optional>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace ui {

enum class FontWeight { regular, bold };

// A font as text is laid out with it: a fontconfig family name, a size in points and a weight.
// A plain copyable value; text is measured and drawn with Pango over fontconfig.
class Font {
public:
    // The family that the system font resolves to through fontconfig.
    static constexpr const char* systemFamilyName = "sans-serif";
    static constexpr double defaultPointSize = 17;

    Font() = default;
    Font(std::string familyName, double pointSize, FontWeight weight = FontWeight::regular);

    static Font systemFontOfSize(double pointSize);
    static Font boldSystemFontOfSize(double pointSize);

    const std::string& familyName() const { return m_familyName; }
    double pointSize() const { return m_pointSize; }
    FontWeight weight() const { return m_weight; }
    Font withSize(double pointSize) const;

    // Ascent plus descent in points, as Pango reports them for this font.
    double lineHeight() const;

    // The size in points of `text` laid out in this font: one line, or wrapped at `maxWidth`
    // (when given and positive) into at most `maxLines` lines (0: any number). Both
    // dimensions are rounded up to whole points; empty text is 0 x 0.
    Size sizeOfText(std::string_view text, std::optional<double> maxWidth = std::nullopt, int maxLines = 1) const;

    // A new Pango description of this font; the caller frees it with pango_font_description_free.
    PangoFontDescription* makePangoDescription() const;
    // A new Pango layout of `text` in this font for drawing through `cr`, in points (72 per
    // inch, unhinted metrics, so measuring and drawing agree); wrapped at `maxWidth` as in
    // sizeOfText, else one line. The caller releases it with g_object_unref.
    PangoLayout* makeLayout(cairo_t* cr, std::string_view text, std::optional<double> maxWidth, int maxLines) const;

    std::string description() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string m_familyName{systemFamilyName};
    double m_pointSize{defaultPointSize};
    FontWeight m_weight{FontWeight::regular};
};

} // namespace ui
