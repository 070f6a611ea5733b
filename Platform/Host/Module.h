#pragma once

#include "Platform/Dispatch/Queue.h"

#include <memory>

namespace host {

class HostGate;

// The base of every native module. The host makes one instance of each registered module
// class when it starts (on the main thread, through the registry's factory) and owns it until
// the host goes. A module does not keep its host alive: what it sends after the host has gone
// is dropped.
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

private:
    friend class HostImpl;
    friend class EventEmitter;
    friend class ViewManager;
    std::shared_ptr<HostGate> m_gate; // set by the host before the first call
};

} // namespace host
