#pragma once

#include "Platform/Dispatch/RunLoop.h"

#include <mutex>

namespace host {

class HostImpl;

// What other threads hold of a host: a lock and a pointer that the host clears when it goes.
// Holding the gate never keeps the host alive, so no thread but the main thread ever ends it.
class HostGate {
public:
    explicit HostGate(HostImpl* impl) : m_impl(impl) {}

    // Runs f(impl) under the gate's lock while the host lives; false once it has gone. `f` must
    // not block (it only queues work).
    template <typename F>
    bool with(F&& f)
    {
        std::lock_guard lock(m_mutex);
        if (!m_impl)
            return false;
        f(*m_impl);
        return true;
    }

    // The host, or null once it has gone. Main thread only: only the main thread ends a host,
    // so the pointer stays good until the calling main-thread work returns control.
    HostImpl* mainThreadImpl()
    {
        DISPATCH_ASSERT_MAIN();
        std::lock_guard lock(m_mutex);
        return m_impl;
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_impl = nullptr;
    }

private:
    std::mutex m_mutex;
    HostImpl* m_impl{nullptr};
};

} // namespace host
