#include "App/RootViewController.h"

#include "App/ViewControllerClasses.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/RootView.h"

namespace {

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
    auto host = host::Host::make(getBundleURL(), foundation::Dictionary::object());
    setView(host::RootView::make(std::move(host), kModuleName, foundation::Dictionary::object()));
}

std::optional<std::string> RootViewController::getBundleURL() const
{
    return foundation::Bundle::main().fileURLForResource(kBundleResource, kBundleExtension);
}
