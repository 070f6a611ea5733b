#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/UI/Views/Responder.h"

namespace ui {

class Application;

// The application's delegate: told when the application has launched. Main thread only.
class ApplicationDelegate : public Responder {
public:
    // Launch has finished (didFinishLaunchingWithOptions); the launch options are a
    // dictionary, empty when the process was started plainly. The result is not used.
    virtual bool application(Application& application, const foundation::Dictionary& launchOptions) { return true; }
};

} // namespace ui
