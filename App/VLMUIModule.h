#pragma once

#include "Platform/Host/Module.h"
#include "Platform/UI/Graphics/Geometry.h"

// The script module "UIModule": the status-bar height for the scripts, and the status-bar
// switches and window size for native callers. No state of its own.
class VLMUIModule : public host::Module {
public:
    static constexpr const char* kModuleName = "UIModule";

    // Exported "statusBarHeight", synchronous: on the script thread. The height of the first
    // window's scene's status bar as the main thread last set it, read afresh (0 without a window
    // or while the bar is hidden). It reads only the thread-safe scene state and never waits
    // for the main thread.
    double statusBarHeight();

    // Main thread. The application-wide status-bar switch, without animation.
    static void hideStatusBar();
    static void showStatusBar();
    // Main thread. The size of the first window's bounds; zero without a window.
    static ui::Size windowSize();
};
