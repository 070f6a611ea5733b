/*
 * Keeps a per-emitter listener count under its own mutex and forwards events to the host through
 * the gate.
 */
#include "Platform/Host/EventEmitter.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Host/HostGate.h"
#include "Platform/Host/HostImpl.h"

#include <algorithm>
#include <cmath>

namespace host {

void EventEmitter::sendEvent(const std::string& name, const foundation::Value& body)
{
    // The send fails when there is no gate or the gate has closed, and the event is then logged as
    // dropped.
    const bool sent = m_gate && m_gate->with([&](HostImpl& impl) { impl.emit(this, name, body); });
    if (!sent)
        foundation::Log::hostError("Event " + name + " dropped: no host");
}

std::size_t EventEmitter::listenerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_listenerCount;
}

void EventEmitter::_addListener(const std::string&)
{
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        // The hooks run after the lock is released, so a hook may call listenerCount without
        // deadlocking on the non-recursive mutex.
        first = m_listenerCount++ == 0;
    }
    if (first)
        startObserving();
}

void EventEmitter::_removeListeners(double count)
{
    bool last = false;
    {
        std::lock_guard lock(m_mutex);
        // A count that is NaN, infinite, zero or negative removes nothing, and 2.7 removes 2.
        // Removal is capped at the current count, so 1 listener minus 5 gives 0, not a wrap, and
        // stopObserving runs once.
        const std::size_t n = std::isfinite(count) && count > 0 ? std::size_t(count) : 0;
        const std::size_t before = m_listenerCount;
        m_listenerCount -= std::min(n, m_listenerCount);
        last = before > 0 && m_listenerCount == 0;
    }
    if (last)
        stopObserving();
}

} // namespace host
