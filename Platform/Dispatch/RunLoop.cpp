/*
 * Implements the main run loop: a mutex-guarded queue of posted blocks, and a timer map ordered by
 * (due time, id), with a second map from id to due time so cancelTimer can find an entry from its
 * id alone. runOne is the single step that drain, runUntil and run all use. It prefers posted
 * blocks to due timers and runs the chosen block after releasing the lock, so that block may post
 * or add timers. Due times come from the process clock, while waits are measured in real
 * steady_clock time.
 */
#include "Platform/Dispatch/RunLoop.h"

#include "Platform/Dispatch/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace dispatch {

RunLoop::RunLoop()
    : m_thread(std::this_thread::get_id())
{
}

RunLoop& RunLoop::main()
{
    static RunLoop* loop = new RunLoop(); // never destroyed: blocks may be posted at exit
    return *loop;
}

bool RunLoop::isMainThread() { return std::this_thread::get_id() == main().m_thread; }

void assertMainThread(const char* where)
{
    if (!RunLoop::isMainThread()) {
        std::fprintf(stderr, "%s must run on the main thread\n", where);
        std::abort();
    }
}

void runQueuedBlock(const std::string& queueLabel, const Block& block)
{
    try {
        block();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "A block on queue \"%s\" threw: %s\n", queueLabel.c_str(), e.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "A block on queue \"%s\" threw a non-standard exception\n", queueLabel.c_str());
        std::abort();
    }
}

void RunLoop::post(Block block)
{
    {
        std::lock_guard lock(m_mutex);
        m_blocks.push_back(std::move(block));
    }
    m_wake.notify_one();
}

TimerId RunLoop::addTimer(double delaySeconds, Block block)
{
    // A negative delay is treated as 0. Ids grow, so equal due times run in order of creation: two
    // 1 s timers added at 1000 get the keys (1001, 1) and (1001, 2).
    const double due = clock().now() + std::max(0.0, delaySeconds);
    TimerId id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextTimer++;
        m_timers.emplace(std::make_pair(due, id), std::move(block));
        m_timerDue.emplace(id, due);
    }
    m_wake.notify_one();
    return id;
}

void RunLoop::cancelTimer(TimerId id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_timerDue.find(id);
    if (it == m_timerDue.end())
        return;
    // An id that has already run or was cancelled before is no longer in m_timerDue, so it is
    // ignored.
    m_timers.erase({it->second, id});
    m_timerDue.erase(it);
}

// Runs one posted block or one due timer, waiting up to `maxWaitSeconds` of real time for one.
bool RunLoop::runOne(double maxWaitSeconds)
{
    Block block;
    {
        std::unique_lock lock(m_mutex);
        using SteadyDuration = std::chrono::steady_clock::duration;
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<SteadyDuration>(std::chrono::duration<double>(maxWaitSeconds));
        for (;;) {
            if (!m_blocks.empty()) {
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
                break;
            }
            const Clock& c = clock();
            const double now = c.now();
            // The map's first entry is the earliest due time, so only it needs checking.
            if (!m_timers.empty() && m_timers.begin()->first.first <= now) {
                auto it = m_timers.begin();
                block = std::move(it->second);
                m_timerDue.erase(it->first.second);
                m_timers.erase(it);
                break;
            }
            // A stopped loop still runs work that is ready but stops waiting for more.
            if (m_stopped)
                return false;
            auto wakeAt = deadline;
            if (!m_timers.empty()) {
                // A manual clock moves only by hand: poll instead of sleeping to the due time.
                const double until = c.isManual() ? 0.005 : m_timers.begin()->first.first - now;
                wakeAt = std::min(wakeAt, std::chrono::steady_clock::now()
                                              + std::chrono::duration_cast<SteadyDuration>(std::chrono::duration<double>(until)));
            }
            // With a zero wait this returns false as soon as nothing is ready, which ends drain.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Wakes early on post, addTimer or stop, or spuriously; the loop checks everything
            // again.
            m_wake.wait_until(lock, wakeAt);
        }
    }
    // Runs outside the lock, so the block may call post, addTimer or cancelTimer.
    block();
    return true;
}

std::size_t RunLoop::drain()
{
    DISPATCH_ASSERT_MAIN();
    std::size_t count = 0;
    // Work posted, or timers that fall due, while draining are run in the same call.
    while (runOne(0.0))
        ++count;
    return count;
}

bool RunLoop::drainPosted(double limitSeconds)
{
    DISPATCH_ASSERT_MAIN();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        Block block;
        {
            std::lock_guard lock(m_mutex);
            if (m_blocks.empty())
                return true;
            // The limit is checked before each block, so a limit of 0 with blocks waiting runs
            // none and returns false.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        block(); // what it holds goes with it, on the main thread
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    DISPATCH_ASSERT_MAIN();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        // Once time is up, done is asked one last time, so work finished by the last step still
        // counts.
        if (left <= 0)
            return done();
        // Each step waits at most 10 ms, so done is checked again at least that often.
        runOne(std::min(left, 0.01));
    }
    return true;
}

void RunLoop::runFor(double seconds)
{
    runUntil([] { return false; }, seconds);
}

void RunLoop::run()
{
    DISPATCH_ASSERT_MAIN();
    {
        std::lock_guard lock(m_mutex);
        // Cleared so that a stop() made before run() does not end this run; that earlier stop is
        // dropped.
        m_stopped = false;
    }
    for (;;) {
        runOne(0.25);
        std::lock_guard lock(m_mutex);
        // Checked after each step, and runOne waits at most 0.25 s, so stop() takes effect after
        // the current block. The flag is cleared so the next run() starts fresh.
        if (m_stopped) {
            m_stopped = false;
            break;
        }
    }
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    // Wakes a runOne that is waiting, which then returns because the loop is stopped.
    m_wake.notify_all();
}

std::size_t RunLoop::pendingBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_blocks.size();
}

std::size_t RunLoop::pendingTimers() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

} // namespace dispatch
