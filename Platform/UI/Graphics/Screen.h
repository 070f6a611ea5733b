#pragma once

#include "Platform/UI/Graphics/DisplayChanges.h"
#include "Platform/UI/Graphics/Geometry.h"

namespace ui {

// The device's screen. One main screen per process; its metrics are settable so tests can
// stand in for any device. Main thread only.
class Screen {
public:
    static Screen& main();

    // The screen in points, origin at 0,0 (a phone in portrait by default: 390 x 844).
    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds)
    {
        m_bounds = bounds;
        DisplayChanges::note();
    }
    // Pixels per point of drawing, and of the physical panel.
    double scale() const { return m_scale; }
    void setScale(double scale)
    {
        m_scale = scale;
        DisplayChanges::note();
    }
    double nativeScale() const { return m_nativeScale; }
    void setNativeScale(double scale)
    {
        m_nativeScale = scale;
        DisplayChanges::note();
    }

    // The backlight level, 0 to 1; values outside are clamped, a non-number is ignored.
    double brightness() const { return m_brightness; }
    void setBrightness(double brightness);

    // Back to the defaults above (tests).
    void reset();

    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

private:
    Screen() = default;

    Rect m_bounds{0, 0, 390, 844};
    double m_scale{3};
    double m_nativeScale{3};
    double m_brightness{0.5};
};

} // namespace ui
