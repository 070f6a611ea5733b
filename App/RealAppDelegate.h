#pragma once

#include "Platform/UI/Controllers/ApplicationDelegate.h"

#include <memory>

namespace ui {
class Window;
}

// The application's delegate: at launch it puts the first controller, inside a navigation
// controller with a hidden bar, into the one window, shows it, and registers the navigation
// controller as the Router bean. The first controller is "RootViewController", or
// "PreviewViewController" when XCODE_RUNNING_FOR_PREVIEWS is "1"; both are made by class name
// (ViewControllerClasses). Main thread only.
class RealAppDelegate : public ui::ApplicationDelegate {
public:
    static constexpr const char* kPreviewsVariable = "XCODE_RUNNING_FOR_PREVIEWS";
    static constexpr const char* kRootControllerClass = "RootViewController";
    static constexpr const char* kPreviewControllerClass = "PreviewViewController";

    static std::shared_ptr<RealAppDelegate> make();

    // Launch; the options are not read. Always true.
    bool application(ui::Application& application, const foundation::Dictionary& launchOptions) override;

    // The application's only window, set at launch and kept.
    std::shared_ptr<ui::Window> window() const { return m_window; }
    void setWindow(std::shared_ptr<ui::Window> window) { m_window = std::move(window); }

    // The class name of the first controller for the current environment.
    static const char* firstControllerClassName();

protected:
    RealAppDelegate() = default;

private:
    std::shared_ptr<ui::Window> m_window;
};
