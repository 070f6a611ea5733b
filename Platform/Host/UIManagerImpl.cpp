/*
 * Collects blocks on the UI-manager queue and hands them to the main thread in batches. addUIBlock
 * wraps a UI block into a host block that gets a copy of the view registry, and addHostBlock
 * appends it under m_mutex. flush swaps out the pending list and posts it as one main-thread task
 * that runs the blocks in order. The gate is asked for the host before each block, and an
 * exception from one block is logged without stopping the others.
 */
#include "Platform/Host/UIManagerImpl.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Host/HostImpl.h"

namespace host {

namespace {
constexpr const char* droppedBlocksLine = "UI blocks dropped: the host has gone";
constexpr const char* failedBlockLine = "UI block failed: ";
}

UIManagerImpl::UIManagerImpl(std::shared_ptr<HostGate> gate, std::shared_ptr<dispatch::SerialQueue> queue)
    : m_gate(std::move(gate)), m_queue(std::move(queue))
{
}

void UIManagerImpl::addUIBlock(UIBlock block)
{
    if (!block)
        return;
    // Capturing this is enough: the task posted by flush holds a shared_ptr to this manager while
    // the blocks run.
    addHostBlock([this, block = std::move(block)](HostImpl& impl) {
        // A copy: a block may remove views, or end the host, while it runs.
        const ViewRegistry views = impl.viewRegistry();
        block(*this, views);
    });
    // Off the queue nothing would flush: queue a flush of our own.
    auto queue = m_queue.lock();
    // On the queue, the block waits for the flush at the end of the current work item; from
    // another thread a flush of its own is queued, and with the queue gone the block stays
    // pending.
    if (queue && !queue->isCurrent())
        queue->async([self = shared_from_this()] { self->flush(); });
}

void UIManagerImpl::addHostBlock(std::function<void(HostImpl&)> block)
{
    std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(block));
}

void UIManagerImpl::flush()
{
    std::vector<std::function<void(HostImpl&)>> blocks;
    {
        std::lock_guard lock(m_mutex);
        // The swap under the lock leaves m_pending empty, so blocks added while this batch runs go
        // to the next flush.
        blocks.swap(m_pending);
    }
    if (blocks.empty())
        return;
    dispatch::RunLoop::main().post([self = shared_from_this(), blocks = std::move(blocks)] {
        for (const auto& block : blocks) {
            // An earlier block may end the host, so the gate is checked again for each block; once
            // the host is gone the rest of the batch is dropped with one log line.
            HostImpl* impl = self->m_gate->mainThreadImpl();
            if (!impl) {
                foundation::Log::hostError(droppedBlocksLine);
                return;
            }
            try {
                block(*impl);
            } catch (const std::exception& error) {
                foundation::Log::hostError(std::string(failedBlockLine) + error.what());
            } catch (...) {
                foundation::Log::hostError(std::string(failedBlockLine) + "an exception of unknown type");
            }
        }
    });
}

std::shared_ptr<ui::View> UIManagerImpl::viewForTag(long tag) const
{
    HostImpl* impl = m_gate->mainThreadImpl();
    return impl ? impl->viewForTag(tag) : nullptr;
}

} // namespace host
