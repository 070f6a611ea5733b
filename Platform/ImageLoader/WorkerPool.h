#pragma once

#include "Platform/Dispatch/RunLoop.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace imageloader {

// A fixed number of worker threads taking blocks from one queue, in order: however many blocks
// are queued, no more than `workers` run at once. Workers start as blocks arrive.
//
// Thread contract: `async` from any thread. The destructor drops blocks that have not started
// and waits for the running ones. A block that throws aborts the process naming the pool.
class WorkerPool {
public:
    // Workers are named `name` (at most 15 characters show).
    WorkerPool(std::string name, std::size_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void async(dispatch::Block block);

    // Worker threads started so far (at most `workers`).
    std::size_t threads() const;

private:
    void work();

    const std::string m_name;
    const std::size_t m_workers;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<dispatch::Block> m_blocks;
    std::size_t m_idle{0};
    bool m_closing{false};
    std::vector<std::thread> m_threads;
};

} // namespace imageloader
