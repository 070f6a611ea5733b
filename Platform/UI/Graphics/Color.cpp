/*
 * Builds colours with clamped components and formats them for logs.
 */
#include "Platform/UI/Graphics/Color.h"

#include <algorithm>
#include <cstdio>

namespace ui {

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
} // namespace

Color Color::fromRGB(double red, double green, double blue, double alpha)
{
    return {clamp01(red), clamp01(green), clamp01(blue), clamp01(alpha)};
}

Color Color::fromRGB(std::uint32_t rgb, double alpha)
{
    // Each byte is divided by 255, e.g. 0x336699 gives 0.2, 0.4, 0.6; bits above the low 24 are
    // masked off, so only alpha needs clamping.
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, clamp01(alpha)};
}

Color Color::withAlpha(double a) const { return {red, green, blue, clamp01(a)}; }

std::string Color::description() const
{
    char text[96];
    std::snprintf(text, sizeof text, "rgba(%g, %g, %g, %g)", red, green, blue, alpha);
    return text;
}

} // namespace ui
