#pragma once

#include "Platform/UI/Graphics/Geometry.h"

#include <mutex>

namespace ui {

// The status bar of a window scene. Its frame is empty while the bar is hidden; else a band
// of `statusBarHeight()` across the top of the screen, as wide as the main screen was when the
// application last read the status-bar answers.
//
// Thread contract: the application sets it on the main thread; the getters may be called
// from any thread and give the state set last.
class StatusBarManager {
public:
    static constexpr double defaultHeight = 47;

    bool isStatusBarHidden() const;
    Rect statusBarFrame() const;

    // The height the bar has while it shows (settable for tests and other devices).
    double statusBarHeight() const;
    void setStatusBarHeight(double height);

    // Set by the application when it reads the status-bar answers again.
    void update(bool hidden, double screenWidth);

private:
    mutable std::mutex m_mutex;
    bool m_hidden{false};
    double m_height{defaultHeight};
    double m_width{0};
};

} // namespace ui
