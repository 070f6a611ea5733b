// The process entry: hands control to the application main with RealAppDelegate.
//   velmora [--headless-seconds=N] [--snapshot=PATH]   (see ui::Application::main)
#include "App/RealAppDelegate.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Dev/Snapshot.h"

int main(int argc, char** argv)
{
    ui::Application::setSnapshotWriter(
        [](ui::View& view, const std::string& path) { return ui::Snapshot::writePNG(view, path); });
    return ui::Application::main(argc, argv, [] { return RealAppDelegate::make(); });
}
