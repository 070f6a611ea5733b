#pragma once

#include "Platform/Host/Module.h"
#include "Platform/Host/UIManager.h"

#include <memory>

namespace ui {
class View;
}

namespace host {

// The base of a view manager: the native side of one script component. Registered with
// ViewManagerRegistrar (Registry.h), which names the component and declares its props and
// exported methods. Its exported methods run on the UI-manager queue.
class ViewManager : public Module {
public:
    // Makes one new view for one component instance. Main thread. The host owns the view
    // from then on; it sets the view's tag and then its props.
    virtual std::shared_ptr<ui::View> view() = 0;

    // The host's UI manager, or null once the host is gone. Any thread; addUIBlock only on
    // the UI-manager queue.
    std::shared_ptr<UIManager> uiManager() const;

    std::shared_ptr<dispatch::Queue> methodQueue() override;
};

} // namespace host
