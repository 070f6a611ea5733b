// The process entry: hands control to the application main with RealAppDelegate.
//   velmora [--headless-seconds=N] [--tap-seconds=T] [--snapshot=PATH] [--screen=WxH] [--scale=S]
// (see ui::Application::main and ui::X11Display). With a display in DISPLAY and no headless
// option the window is shown on it; closing it ends the application once every engine is gone.
#include "App/RealAppDelegate.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/X11/X11Display.h"
#include "Player/PlayerViewModel.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kQuitPollSeconds = 0.05;
constexpr auto kQuitLimit = std::chrono::seconds(10);
constexpr const char* kHandlesLeftLog = "Closing: mpv handles still open after 10 s: ";

// The window's views are gone (and with them the engines, which quit): stop once every
// engine's handle is destroyed, or after the limit.
void stopWhenEnginesAreGone(std::chrono::steady_clock::time_point deadline)
{
    if (PlayerViewModel::liveHandles() == 0 || std::chrono::steady_clock::now() >= deadline) {
        if (const auto left = PlayerViewModel::liveHandles(); left != 0)
            foundation::Log::system(kHandlesLeftLog + std::to_string(left));
        ui::Application::shared().stop();
        return;
    }
    dispatch::RunLoop::main().addTimer(kQuitPollSeconds, [deadline] { stopWhenEnginesAreGone(deadline); });
}

} // namespace

int main(int argc, char** argv)
{
    ui::Application::setSnapshotWriter(
        [](ui::View& view, const std::string& path) { return ui::Snapshot::writePNG(view, path); });
    const std::vector<std::string> arguments(argv, argv + (argc > 0 ? argc : 0));
    std::string error;
    if (!ui::X11Display::applyScreenOptions(arguments, error)) {
        foundation::Log::system(error);
        return 2;
    }
    std::unique_ptr<ui::X11Display> display;
    if (ui::X11Display::wanted(arguments))
        display = ui::X11Display::open(); // headless when it cannot
    if (display) {
        display->setCloseHandler([](ui::Window&) {
            stopWhenEnginesAreGone(std::chrono::steady_clock::now() + kQuitLimit);
        });
    }
    const int status = ui::Application::main(argc, argv, [] { return RealAppDelegate::make(); });
    display.reset();
    return status;
}
