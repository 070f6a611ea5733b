#pragma once

#include <atomic>
#include <memory>

namespace observe {

// How an observer receives its values.
struct Options {
    // Do not deliver the value the property holds when the observer is made.
    bool skipFirst{false};
    // Deliver on the main thread: at once when the value is set on the main thread and no
    // earlier value of this observer is waiting, otherwise queued to the main queue in order.
    bool deliverOnMain{false};
};

namespace detail {

// The part of an observer that does not depend on the value type: its owner (held weakly)
// and whether it was cancelled. Thread-safe.
class ObserverBase {
public:
    virtual ~ObserverBase() = default;
    ObserverBase(const ObserverBase&) = delete;
    ObserverBase& operator=(const ObserverBase&) = delete;

    void cancel() { m_cancelled.store(true); }
    bool isActive() const { return !m_cancelled.load() && !m_owner.expired(); }

protected:
    explicit ObserverBase(std::weak_ptr<const void> owner) : m_owner(std::move(owner)) {}

private:
    std::weak_ptr<const void> m_owner;
    std::atomic<bool> m_cancelled{false};
};

} // namespace detail

// A handle on one observer. An observer lives as long as its owner and its property; the
// handle only allows ending it earlier. Dropping the handle does not end the observer.
// Copyable; safe to use from any thread, also after the property or the owner is gone.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::weak_ptr<detail::ObserverBase> observer) : m_observer(std::move(observer)) {}

    // Ends the observer: no callback starts after this returns (one running now may finish).
    void cancel()
    {
        if (auto observer = m_observer.lock())
            observer->cancel();
    }
    // True while the observer can still be called: not cancelled, owner and property alive.
    bool isActive() const
    {
        auto observer = m_observer.lock();
        return observer && observer->isActive();
    }

private:
    std::weak_ptr<detail::ObserverBase> m_observer;
};

} // namespace observe
