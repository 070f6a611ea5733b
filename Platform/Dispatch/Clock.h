#pragma once

#include <atomic>
#include <memory>

namespace dispatch {

// Monotonic time in seconds. The run loop's timers and all animations read `clock()`;
// tests install a ManualClock and advance it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // A manual clock never sleeps: the run loop only polls posted work while it waits.
    virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

class ManualClock final : public Clock {
public:
    double now() const override;
    bool isManual() const override { return true; }
    void set(double seconds);
    void advance(double seconds);

private:
    std::atomic<double> m_now{0.0};
};

// The process clock. Thread-safe to read; setClock(nullptr) restores the system clock.
Clock& clock();
void setClock(std::shared_ptr<Clock> clock);

// Installs a manual clock for a scope and restores the system clock afterwards.
class ScopedManualClock {
public:
    ScopedManualClock();
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;
    ManualClock& operator*() { return *m_clock; }
    ManualClock* operator->() { return m_clock.get(); }
    // Advances the clock and runs the main run loop's due work.
    void advance(double seconds);

private:
    std::shared_ptr<ManualClock> m_clock;
};

} // namespace dispatch
