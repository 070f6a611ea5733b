/*
 * Builds the launch UI and registers the Router. It picks the first controller by class name from
 * the environment, wraps it in the Router navigation controller and shows the window. Only then
 * does it register that controller as the Router bean.
 */
#include "App/RealAppDelegate.h"

#include "App/BeanContainer.h"
#include "App/Router.h"
#include "App/RouterNavigationController.h"
#include "App/ViewControllerClasses.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Environment.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Graphics/Screen.h"

std::shared_ptr<RealAppDelegate> RealAppDelegate::make()
{
    // Made gives make_shared a public constructor in place of the protected one.
    struct Made final : RealAppDelegate {};
    return std::make_shared<Made>();
}

const char* RealAppDelegate::firstControllerClassName()
{
    const auto previews = foundation::Environment::value(kPreviewsVariable);
    // Any value other than exactly "1" chooses the root controller.
    return previews == "1" ? kPreviewControllerClass : kRootControllerClass;
}

bool RealAppDelegate::application(ui::Application&, const foundation::Dictionary&)
{
    DISPATCH_ASSERT_MAIN();
    auto window = ui::Window::make(ui::Screen::main().bounds());

    // A class name that no registration has claimed gives null here, which the line below turns
    // into a plain controller.
    auto first = ViewControllerClasses::make(firstControllerClassName());
    if (!first)
        first = ui::ViewController::make(); // the lookup has logged the missing class

    auto navigation = RouterNavigationController::make(first);
    navigation->setEdgesForExtendedLayout(ui::RectEdge::all);
    navigation->setNavigationBarHidden(true);

    window->setRootViewController(navigation);
    window->setBackgroundColor(ui::Color::clear());
    window->makeKeyAndVisible(); // loads the first controller's view: the script host starts here
    setWindow(window);

    // The Router is registered only after the window is shown, so a getBean<Router>() made while
    // the first view loads finds none.
    BeanContainer::sharedInstance().setBean<Router>(navigation);
    return true;
}
