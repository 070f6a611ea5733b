#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/Host/Module.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// A module that sends events to the script's NativeEventEmitter listeners.
//
// The script side adds and removes listeners through two exports that the host gives every
// emitter ("addListener", "removeListeners"); they run on the module's method queue and call
// startObserving() when the first listener is added and stopObserving() when the last goes.
class EventEmitter : public Module {
public:
    // The names of the events this module may send. Asked on the main thread when the host
    // starts; the answer must not change afterwards.
    virtual std::vector<std::string> supportedEvents() const = 0;

    // Listener hooks, on the module's method queue; the default bodies do nothing.
    virtual void startObserving() {}
    virtual void stopObserving() {}

    // Any thread, never blocks. Delivers `body` (any value: a dictionary, a bare text, null)
    // to the script's listeners of `name`, in the order of the sends. An unsupported name is
    // refused with a line in the host error log; with no host the event is dropped and logged.
    void sendEvent(const std::string& name, const foundation::Value& body = nullptr);

    // The script's listener count as the hooks last saw it. Any thread.
    std::size_t listenerCount() const;

    // Called by the host's listener exports on the method queue.
    void _addListener(const std::string& eventName);
    void _removeListeners(double count);

private:
    mutable std::mutex m_mutex;
    std::size_t m_listenerCount{0};
};

} // namespace host
