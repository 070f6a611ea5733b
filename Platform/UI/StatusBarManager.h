#pragma once

#include "Platform/UI/Geometry.h"

namespace ui {

// The status bar of a window scene. Its frame is empty while the bar is hidden; else a band
// of `statusBarHeight()` across the top of the main screen. Main thread only.
class StatusBarManager {
public:
    static constexpr double defaultHeight = 47;

    bool isStatusBarHidden() const { return m_hidden; }
    Rect statusBarFrame() const;

    // The height the bar has while it shows (settable for tests and other devices).
    double statusBarHeight() const { return m_height; }
    void setStatusBarHeight(double height) { m_height = height; }

    // Set by the application when it reads the status-bar answers again.
    void setStatusBarHidden(bool hidden) { m_hidden = hidden; }

private:
    bool m_hidden{false};
    double m_height{defaultHeight};
};

} // namespace ui
