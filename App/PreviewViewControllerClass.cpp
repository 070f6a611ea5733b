// Registers the design-time preview's controller by its class name, for the launch under the
// preview tools.
#include "App/ViewControllerClasses.h"
#include "Player/Views/PreviewViewController.h"

namespace {

const ViewControllerClassRegistration registration{"PreviewViewController",
                                                   [] { return PreviewViewController::make(); }};

} // namespace
