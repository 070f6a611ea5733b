/*
 * Registers the UI module's single sync export and implements the status-bar and window-size
 * helpers on the shared application.
 */
#include "App/VLMUIModule.h"

#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Host/Registry.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/StatusBarManager.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Controllers/WindowScene.h"

namespace {

const host::ModuleRegistrar<VLMUIModule> registrar{
    VLMUIModule::kModuleName, {host::sync("statusBarHeight", &VLMUIModule::statusBarHeight)}};

} // namespace

double VLMUIModule::statusBarHeight()
{
    auto windows = ui::Application::shared().windows();
    double height = 0;
    // Only the first window is read, and no window or no scene leaves the height at 0.
    if (!windows.empty()) {
        if (auto scene = windows.front()->windowScene())
            height = scene->statusBarManager()->statusBarFrame().size.height;
    }
    // A window may only end on the main thread: the last reference may be the one taken here.
    if (!dispatch::RunLoop::isMainThread())
        dispatch::mainQueue().async([windows = std::move(windows)] {});
    return height;
}

void VLMUIModule::hideStatusBar()
{
    DISPATCH_ASSERT_MAIN();
    ui::Application::shared().setStatusBarHidden(true);
}

void VLMUIModule::showStatusBar()
{
    DISPATCH_ASSERT_MAIN();
    ui::Application::shared().setStatusBarHidden(false);
}

ui::Size VLMUIModule::windowSize()
{
    DISPATCH_ASSERT_MAIN();
    const auto windows = ui::Application::shared().windows();
    return windows.empty() ? ui::Size{} : windows.front()->bounds().size;
}
