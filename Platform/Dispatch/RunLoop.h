#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace dispatch {

using Block = std::function<void()>;
using TimerId = std::uint64_t;

// The main run loop. The thread that runs `main()` first (the process's main thread; in tests,
// the test thread) is the main thread. Posted blocks run in order; timers run when the process
// clock reaches their due time, ordered by due time and then by creation.
//
// Thread contract: `post`, `addTimer` and `cancelTimer` may be called from any thread; running
// the loop (`run`, `runUntil`, `drain`) happens on the main thread only.
class RunLoop {
public:
    static RunLoop& main();
    static bool isMainThread();

    void post(Block block);
    TimerId addTimer(double delaySeconds, Block block);
    void cancelTimer(TimerId id);

    // Runs everything that is due now, including work that the run itself posts.
    // Returns the number of blocks and timers run.
    std::size_t drain();
    // Runs the posted blocks, including those they post, until none is left or
    // `limitSeconds` of real time pass; timers are left alone. Returns whether none is left.
    bool drainPosted(double limitSeconds);
    // Runs the loop until `done` returns true or `timeoutSeconds` of real time pass.
    // Returns the final value of `done`.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Runs for `seconds` of real time.
    void runFor(double seconds);
    // Runs until `stop()`.
    void run();
    void stop();

    std::size_t pendingBlocks() const;
    std::size_t pendingTimers() const;

private:
    RunLoop();
    bool runOne(double maxWaitSeconds);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Block> m_blocks;
    std::map<std::pair<double, TimerId>, Block> m_timers;
    std::map<TimerId, double> m_timerDue;
    TimerId m_nextTimer{1};
    bool m_stopped{false};
    std::thread::id m_thread;
};

// Aborts with "<where> must run on the main thread" on stderr when called off the main thread.
void assertMainThread(const char* where);

// Runs a worker's block. An exception leaving it aborts the process with one line on stderr
// that names the queue and the exception, rather than ending it unnamed from the thread's entry.
void runQueuedBlock(const std::string& queueLabel, const Block& block);

} // namespace dispatch

// Main-thread-only code starts with this. It runs in every build (release ones too) and names
// the member that was called from the wrong thread.
#define DISPATCH_ASSERT_MAIN() ::dispatch::assertMainThread(__PRETTY_FUNCTION__)
