/*
 * Supplies the process time source: clock() returns the installed clock, or a system clock
 * counting steady_clock seconds when none is installed. setClock swaps the installed clock under a
 * mutex. ScopedManualClock installs a ManualClock for its lifetime and clears it again on
 * destruction.
 */
#include "Platform/Dispatch/Clock.h"

#include "Platform/Dispatch/RunLoop.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace dispatch {

namespace {
std::mutex g_clockMutex;
std::shared_ptr<Clock> g_clock;

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}
} // namespace

double SystemClock::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double ManualClock::now() const { return m_now.load(); }
void ManualClock::set(double seconds) { m_now.store(seconds); }
void ManualClock::advance(double seconds) { m_now.store(m_now.load() + seconds); }

Clock& clock()
{
    std::lock_guard lock(g_clockMutex);
    // The reference outlives the lock only while g_clock, or another owner such as
    // ScopedManualClock, still holds that clock.
    return g_clock ? *g_clock : systemClock();
}

void setClock(std::shared_ptr<Clock> clock)
{
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

ScopedManualClock::ScopedManualClock()
    : m_clock(std::make_shared<ManualClock>())
{
    m_clock->set(1000.0);
    setClock(m_clock);
}

ScopedManualClock::~ScopedManualClock() { setClock(nullptr); }

void ScopedManualClock::advance(double seconds)
{
    m_clock->advance(seconds);
    // drain must run on the main thread; it runs every timer whose due time the new reading has
    // reached, and whatever those timers post.
    RunLoop::main().drain();
}

} // namespace dispatch
