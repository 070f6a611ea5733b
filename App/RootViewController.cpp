/*
 * Registers RootViewController under its class name. When its view loads, it sets the script
 * host's root view as its view.
 */
#include "App/RootViewController.h"

#include "App/ViewControllerClasses.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/RootView.h"
#include "Platform/UI/Graphics/MetalLayer.h"

namespace {

// This is a namespace-scope object, so the registration runs during static initialization.
const ViewControllerClassRegistration registration{"RootViewController", [] { return RootViewController::make(); }};

} // namespace

std::shared_ptr<RootViewController> RootViewController::make()
{
    struct Made final : RootViewController {};
    return std::make_shared<Made>();
}

void RootViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    // The host gets the bundle URL, which is none when the resource is missing, along with an
    // empty dictionary.
    auto host = host::Host::make(getBundleURL(), foundation::Dictionary::object());
    // "hasDisplay": whether the video has a screen to be drawn on.
    auto properties = foundation::Dictionary::object();
    // The value is read once, at view load, and passed to the script side as an initial property.
    properties["hasDisplay"] = ui::MetalLayer::hasSurfaceFactory();
    setView(host::RootView::make(std::move(host), kModuleName, std::move(properties)));
}

std::optional<std::string> RootViewController::getBundleURL() const
{
    return foundation::Bundle::main().fileURLForResource(kBundleResource, kBundleExtension);
}
