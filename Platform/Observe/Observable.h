#pragma once

#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Observe/Observation.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace observe {

namespace detail {

template <typename T>
class Observer final : public ObserverBase {
public:
    // Calls the callback with the owner held strongly; false when the owner is gone.
    using Deliver = std::function<bool(const T&)>;

    Observer(std::weak_ptr<const void> owner, Deliver deliver, bool onMain)
        : ObserverBase(std::move(owner)), m_deliver(std::move(deliver)), m_onMain(onMain)
    {
    }

    bool onMain() const { return m_onMain; }

    void deliver(const T& value)
    {
        if (isActive() && !m_deliver(value))
            cancel();
    }

    // Main-thread observers: values wait here in order. `push` says whether nothing was waiting.
    bool push(const T& value)
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(value);
        return m_pending.size() == 1;
    }
    void deliverNext()
    {
        T value = [this] {
            std::lock_guard lock(m_mutex);
            T front = std::move(m_pending.front());
            m_pending.pop_front();
            return front;
        }();
        deliver(value);
    }

private:
    Deliver m_deliver;
    const bool m_onMain;
    std::mutex m_mutex;
    std::deque<T> m_pending;
};

} // namespace detail

// A value that can be observed as a stream: an observer receives the current value when it is
// made and then every later set, equal values included. Read-only here; `Property` can be set.
//
// Thread contract: get, observe and set may be called from any thread. An observer without
// `deliverOnMain` is called on the thread that sets the value (the first value on the thread
// that makes the observer); sets from several threads at once may reach it in either order.
// A `deliverOnMain` observer receives the values on the main thread in the order of the sets.
// Callbacks run without any lock held, so they may read, set and observe freely.
template <typename T>
class Observable {
public:
    Observable() = default;
    explicit Observable(T value) : m_value(std::move(value)) {}
    virtual ~Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    // Observes the value on behalf of `owner`, which the observer holds weakly: no callback
    // runs once the owner is freed (values already queued included), and the owner is held
    // strongly while a callback runs. The callback takes (Owner&, const T&), (const T&) or ().
    template <typename Owner, typename F>
    Observation observe(const std::weak_ptr<Owner>& owner, F callback, Options options = {}) const
    {
        auto deliver = [owner, callback = std::move(callback)](const T& value) mutable -> bool {
            auto strong = owner.lock();
            if (!strong)
                return false;
            if constexpr (std::is_invocable_v<F&, Owner&, const T&>)
                callback(*strong, value);
            else if constexpr (std::is_invocable_v<F&, const T&>)
                callback(value);
            else {
                static_assert(std::is_invocable_v<F&>, "callback takes (Owner&, const T&), (const T&) or ()");
                callback();
            }
            return true;
        };
        auto observer = std::make_shared<detail::Observer<T>>(std::weak_ptr<const void>(owner), std::move(deliver),
                                                              options.deliverOnMain);
        Observation handle(observer);
        if (owner.expired())
            return handle;
        std::optional<T> first;
        std::vector<Delivery> deliveries;
        {
            std::lock_guard lock(m_mutex);
            prune();
            m_observers.push_back(observer);
            if (options.skipFirst)
                return handle;
            first = m_value;
            deliveries.push_back(schedule(observer, *first));
        }
        run(deliveries, *first);
        return handle;
    }

    template <typename Owner, typename F>
    Observation observe(const std::shared_ptr<Owner>& owner, F callback, Options options = {}) const
    {
        return observe(std::weak_ptr<Owner>(owner), std::move(callback), options);
    }

    // Observers that can still be called (not cancelled, owner alive).
    std::size_t observerCount() const
    {
        std::lock_guard lock(m_mutex);
        std::size_t count = 0;
        for (const auto& observer : m_observers)
            count += observer->isActive() ? 1 : 0;
        return count;
    }

protected:
    // Stores the value and delivers it to every observer, equal values included.
    void setValue(T value)
    {
        std::vector<Delivery> deliveries;
        {
            std::lock_guard lock(m_mutex);
            m_value = value;
            prune();
            deliveries.reserve(m_observers.size());
            for (const auto& observer : m_observers)
                deliveries.push_back(schedule(observer, value));
        }
        run(deliveries, value);
    }

private:
    enum class Route { now, mainNow, mainQueued };
    struct Delivery {
        std::shared_ptr<detail::Observer<T>> observer;
        Route route;
    };

    // Under the lock, so that main-thread observers queue their values in the order of the sets.
    static Delivery schedule(const std::shared_ptr<detail::Observer<T>>& observer, const T& value)
    {
        if (!observer->onMain())
            return {observer, Route::now};
        const bool idle = observer->push(value);
        return {observer, idle && dispatch::RunLoop::isMainThread() ? Route::mainNow : Route::mainQueued};
    }

    // Outside the lock; touches nothing of `this`, which a callback may destroy.
    static void run(const std::vector<Delivery>& deliveries, const T& value)
    {
        for (const auto& delivery : deliveries) {
            switch (delivery.route) {
            case Route::now:
                delivery.observer->deliver(value);
                break;
            case Route::mainNow:
                delivery.observer->deliverNext();
                break;
            case Route::mainQueued:
                dispatch::mainQueue().async([observer = delivery.observer] { observer->deliverNext(); });
                break;
            }
        }
    }

    void prune() const
    {
        std::erase_if(m_observers, [](const auto& observer) { return !observer->isActive(); });
    }

    mutable std::mutex m_mutex;
    T m_value{};
    mutable std::vector<std::shared_ptr<detail::Observer<T>>> m_observers;
};

} // namespace observe
