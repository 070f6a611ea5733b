/*
 * Flips the application's idle-timer switch; the last call wins, whichever caller made it.
 */
#include "App/VLMScreen.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Controllers/Application.h"

void VLMScreen::keepScreenOn()
{
    DISPATCH_ASSERT_MAIN();
    ui::Application::shared().setIdleTimerDisabled(true);
}

void VLMScreen::keepScreenOff()
{
    DISPATCH_ASSERT_MAIN();
    ui::Application::shared().setIdleTimerDisabled(false);
}
