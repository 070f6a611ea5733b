#pragma once

#include <cstdint>
#include <string>

namespace ui {

// An sRGB colour with straight (not premultiplied) components from 0 to 1.
struct Color {
    double red{0};
    double green{0};
    double blue{0};
    double alpha{1};

    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    // Components from 0 to 1; values outside are clamped.
    static Color fromRGB(double red, double green, double blue, double alpha = 1.0);
    // 0xRRGGBB: only the low 24 bits count.
    static Color fromRGB(std::uint32_t rgb, double alpha = 1.0);
    static Color fromWhite(double white, double alpha = 1.0) { return fromRGB(white, white, white, alpha); }

    Color withAlpha(double alpha) const;
    bool isClear() const { return alpha <= 0; }
    std::string description() const;

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace ui
