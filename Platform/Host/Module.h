#pragma once

#include "Platform/Dispatch/Queue.h"

#include <memory>

namespace host {

class Host;

// The base of every native module. The host makes one instance of each registered module
// class when it starts (on the main thread, through the registry's factory) and owns it until
// the host goes; a module holds its host only weakly.
//
// Threads: sync exports run on the host's script thread, promise and async exports on the
// module's method queue (see Method.h).
class Module {
public:
    Module() = default;
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The queue for this module's promise and async exports. The host asks once, at start, on
    // the main thread; null (the default) makes the host create one serial queue for this
    // module alone. A view manager's queue is the host's UI-manager queue.
    virtual std::shared_ptr<dispatch::Queue> methodQueue() { return nullptr; }

    // The host that made this module, or null once it is gone. Any thread.
    std::shared_ptr<Host> host() const { return m_host.lock(); }

private:
    friend class Host;
    std::weak_ptr<Host> m_host;
};

} // namespace host
