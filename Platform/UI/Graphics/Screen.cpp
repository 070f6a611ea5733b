/*
 * Keeps one process-wide screen whose metrics setters change. Brightness is clamped into 0 to 1,
 * and reset() restores the portrait phone defaults.
 */
#include "Platform/UI/Graphics/Screen.h"

#include <cmath>

namespace ui {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

void Screen::setBrightness(double brightness)
{
    // A NaN would pass through std::clamp unchanged, so it is dropped. Otherwise 1.4 becomes 1 and
    // -0.2 becomes 0.
    if (std::isnan(brightness))
        return;
    m_brightness = std::clamp(brightness, 0.0, 1.0);
}

void Screen::reset()
{
    // Unlike the setters, this does not call DisplayChanges::note().
    m_bounds = Rect{0, 0, 390, 844};
    m_scale = 3;
    m_nativeScale = 3;
    m_brightness = 0.5;
}

} // namespace ui
