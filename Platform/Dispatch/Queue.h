#pragma once

#include "Platform/Dispatch/RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dispatch {

enum class QualityOfService { userInteractive, userInitiated, defaultService, utility, background };

// The Linux nice value a worker of the given class and relative priority runs at.
// There is no unprivileged way to raise a thread above nice 0, so the two interactive classes
// and the default class share nice 0; utility is 5 and background 10. A negative relative
// priority (-15 ... 0) lowers the thread by that many nice steps, clamped to 19: the engine's
// user-initiated queue at -1 runs its loops at nice 1, just below the main thread.
int niceValueFor(QualityOfService qos, int relativePriority);

// A queue of blocks. `async` may be called from any thread and never blocks. A block that
// throws on a worker queue aborts the process naming the queue (runQueuedBlock).
class Queue {
public:
    explicit Queue(std::string label) : m_label(std::move(label)) {}
    virtual ~Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    virtual void async(Block block) = 0;
    const std::string& label() const { return m_label; }

private:
    std::string m_label;
};

// The main queue: blocks run on the main run loop, in order.
Queue& mainQueue();

// Runs `block` at once when called on the main thread, else queues it to the main queue.
void onMain(Block block);

// Runs blocks one at a time, in order, on a worker thread of its own.
class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string label, QualityOfService qos = QualityOfService::defaultService);
    ~SerialQueue() override; // runs what was queued, then joins the worker

    void async(Block block) override;
    bool isCurrent() const;

private:
    void work();

    QualityOfService m_qos;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Block> m_blocks;
    bool m_closing{false};
    std::thread m_worker;
};

// Runs every block on a worker of its own as soon as it is queued: a long-running block keeps
// its worker for as long as it runs. Idle workers are reused, and end after a short idle time.
class ConcurrentQueue final : public Queue {
public:
    ConcurrentQueue(std::string label, QualityOfService qos, int relativePriority);
    ~ConcurrentQueue() override; // waits for running blocks

    void async(Block block) override;

    // Blocks running now, and worker threads alive now (busy or idle).
    std::size_t busyWorkers() const;
    std::size_t liveWorkers() const;
    QualityOfService qualityOfService() const { return m_qos; }
    int relativePriority() const { return m_relativePriority; }

    static constexpr double idleSeconds = 2.0;

private:
    void work();

    QualityOfService m_qos;
    int m_relativePriority;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_gone;
    std::deque<Block> m_blocks;
    std::size_t m_idle{0};
    std::size_t m_live{0};
    std::size_t m_busy{0};
    bool m_closing{false};
};

// A once-guard: the first `call` runs its block; every other caller waits until it is done.
class Once {
public:
    template <typename F>
    void call(F&& f) { std::call_once(m_flag, std::forward<F>(f)); }

private:
    std::once_flag m_flag;
};

} // namespace dispatch
