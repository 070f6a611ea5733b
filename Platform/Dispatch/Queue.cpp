/*
 * Implements the dispatch queues: a main queue that posts to the main run loop, a serial queue
 * with one dedicated worker, and a concurrent queue that starts a thread for each block beyond its
 * idle workers and lets idle workers expire. Each worker thread sets its own Linux nice value when
 * it starts, from its queue's quality of service. Blocks on worker threads run through
 * runQueuedBlock, so an exception that escapes a block aborts the process and names the queue.
 */
#include "Platform/Dispatch/Queue.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dispatch {

int niceValueFor(QualityOfService qos, int relativePriority)
{
    int base = 0;
    switch (qos) {
    case QualityOfService::userInteractive:
    case QualityOfService::userInitiated:
    case QualityOfService::defaultService:
        base = 0;
        break;
    case QualityOfService::utility:
        base = 5;
        break;
    case QualityOfService::background:
        base = 10;
        break;
    }
    // Only values from -15 to 0 count, so a positive relative priority never raises a thread.
    // Background at -3: 10 - (-3) = 13; user-initiated at -1: 0 - (-1) = 1.
    return std::clamp(base - std::clamp(relativePriority, -15, 0), 0, 19);
}

namespace {

void applyPriority(QualityOfService qos, int relativePriority)
{
    // setpriority on a thread id changes only that thread on Linux.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, niceValueFor(qos, relativePriority));
}

class MainQueue final : public Queue {
public:
    MainQueue() : Queue("main") {}
    void async(Block block) override { RunLoop::main().post(std::move(block)); }
};

} // namespace

Queue& mainQueue()
{
    // Never deleted, so mainQueue() stays valid during process exit.
    static MainQueue* queue = new MainQueue();
    return *queue;
}

void onMain(Block block)
{
    // On the main thread the block runs before onMain returns, ahead of any blocks already posted.
    if (RunLoop::isMainThread())
        block();
    else
        mainQueue().async(std::move(block));
}

// SerialQueue

SerialQueue::SerialQueue(std::string label, QualityOfService qos)
    : Queue(std::move(label))
    , m_qos(qos)
{
    // Started in the body, after every member is constructed, since work() reads m_qos, m_mutex
    // and m_blocks at once.
    m_worker = std::thread([this] { work(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void SerialQueue::async(Block block)
{
    {
        std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(block));
    }
    m_wake.notify_one();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == m_worker.get_id(); }

void SerialQueue::work()
{
    applyPriority(m_qos, 0);
    for (;;) {
        Block block;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_blocks.empty(); });
            // After closing, the worker keeps taking blocks until none is left, so the
            // destructor's join waits for everything queued before it.
            if (m_blocks.empty())
                return;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        runQueuedBlock(label(), block);
    }
}

// ConcurrentQueue

ConcurrentQueue::ConcurrentQueue(std::string label, QualityOfService qos, int relativePriority)
    : Queue(std::move(label))
    , m_qos(qos)
    , m_relativePriority(relativePriority)
{
}

ConcurrentQueue::~ConcurrentQueue()
{
    std::unique_lock lock(m_mutex);
    m_closing = true;
    m_wake.notify_all();
    // Detached workers use `this`, so the destructor waits until each has counted itself out of
    // m_live; idle ones wake on m_closing and leave.
    m_gone.wait(lock, [this] { return m_live == 0; });
}

void ConcurrentQueue::async(Block block)
{
    std::lock_guard lock(m_mutex);
    m_blocks.push_back(std::move(block));
    // Each idle worker takes one waiting block; a block beyond them gets a worker of its own.
    if (m_blocks.size() <= m_idle) {
        m_wake.notify_one();
        return;
    }
    ++m_live;
    std::thread([this] { work(); }).detach();
}

std::size_t ConcurrentQueue::busyWorkers() const
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

std::size_t ConcurrentQueue::liveWorkers() const
{
    std::lock_guard lock(m_mutex);
    return m_live;
}

void ConcurrentQueue::work()
{
    applyPriority(m_qos, m_relativePriority);
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_blocks.empty()) {
            Block block = std::move(m_blocks.front());
            m_blocks.pop_front();
            ++m_busy;
            lock.unlock();
            runQueuedBlock(label(), block);
            block = nullptr; // release captures outside the lock
            lock.lock();
            --m_busy;
            continue;
        }
        if (m_closing)
            break;
        ++m_idle;
        // A wait that times out with nothing queued ends this worker after idleSeconds (2 s).
        m_wake.wait_for(lock, std::chrono::duration<double>(idleSeconds),
                        [this] { return !m_blocks.empty() || m_closing; });
        --m_idle;
        if (m_blocks.empty())
            break; // idle too long, or closing
    }
    // Decremented under the lock, then m_gone wakes a destructor that is waiting for m_live to
    // reach zero.
    --m_live;
    m_gone.notify_all();
}

} // namespace dispatch
