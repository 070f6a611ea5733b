#pragma once

#include "Platform/Host/HostGate.h"
#include "Platform/Host/UIManager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

// The UI manager of one host. Blocks queued on the UI-manager queue are handed to the main
// thread together, in order, when the queue's current work item ends (flush).
class UIManagerImpl final : public UIManager, public std::enable_shared_from_this<UIManagerImpl> {
public:
    UIManagerImpl(std::shared_ptr<HostGate> gate, std::shared_ptr<dispatch::SerialQueue> queue);

    std::shared_ptr<dispatch::Queue> queue() const override { return m_queue.lock(); }
    void addUIBlock(UIBlock block) override;
    std::shared_ptr<ui::View> viewForTag(long tag) const override;

    // A block that runs on the main thread with the host's inner parts.
    void addHostBlock(std::function<void(HostImpl&)> block);
    // On the UI-manager queue: hands the queued blocks to the main thread.
    void flush();

private:
    std::shared_ptr<HostGate> m_gate;
    // The host owns the queue: a work item that drops the last reference to the UI manager must
    // not end the queue it runs on.
    std::weak_ptr<dispatch::SerialQueue> m_queue;
    std::mutex m_mutex;
    std::vector<std::function<void(HostImpl&)>> m_pending;
};

} // namespace host
