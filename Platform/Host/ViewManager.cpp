/*
 * Each helper reads from the host through the gate's with call, and returns null when there is no
 * gate or the callback does not run.
 */
#include "Platform/Host/ViewManager.h"

#include "Platform/Host/HostGate.h"
#include "Platform/Host/HostImpl.h"
#include "Platform/Host/UIManagerImpl.h"

namespace host {

std::shared_ptr<UIManager> ViewManager::uiManager() const
{
    std::shared_ptr<UIManager> manager;
    if (m_gate)
        m_gate->with([&](HostImpl& impl) { manager = impl.uiManager(); });
    return manager;
}

std::shared_ptr<dispatch::Queue> ViewManager::methodQueue()
{
    std::shared_ptr<dispatch::Queue> queue;
    if (m_gate)
        m_gate->with([&](HostImpl& impl) { queue = impl.uiQueue(); });
    return queue;
}

} // namespace host
