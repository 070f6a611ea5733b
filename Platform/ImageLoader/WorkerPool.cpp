/*
 * A bounded thread pool whose queue, idle count and thread list are all guarded by one mutex.
 * `async` queues a block and either starts a new worker, when none is idle and fewer than
 * `m_workers` exist, or wakes one. Workers take blocks from the front and run them outside the
 * lock. The destructor sets the closing flag, drops the queued blocks and joins every worker.
 */
#include "Platform/ImageLoader/WorkerPool.h"

#include <pthread.h>

namespace imageloader {

WorkerPool::WorkerPool(std::string name, std::size_t workers)
    : m_name(std::move(name)), m_workers(workers > 0 ? workers : 1)
{
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_blocks.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void WorkerPool::async(dispatch::Block block)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closing)
            return;
        m_blocks.push_back(std::move(block));
        // A new thread finds the block by itself on its first wait, so no notify is needed on this
        // path.
        if (m_idle == 0 && m_threads.size() < m_workers) {
            m_threads.emplace_back([this] { work(); });
            return;
        }
    }
    m_wake.notify_one();
}

std::size_t WorkerPool::threads() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerPool::work()
{
    ::pthread_setname_np(::pthread_self(), m_name.substr(0, 15).c_str());
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The count is raised before waiting so that `async` sees this worker as free and starts
        // no extra thread.
        ++m_idle;
        m_wake.wait(lock, [this] { return m_closing || !m_blocks.empty(); });
        --m_idle;
        if (m_closing)
            return;
        dispatch::Block block = std::move(m_blocks.front());
        m_blocks.pop_front();
        lock.unlock();
        dispatch::runQueuedBlock(m_name, block);
        // Clearing the block before relocking destroys whatever it captured without holding the
        // mutex.
        block = nullptr; // what it holds is released outside the lock
        lock.lock();
    }
}

} // namespace imageloader
