#pragma once

#include "Platform/Foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class Module;
class UIManager;
class HostImpl;

// The script UI host: one JavaScriptCore context on a script thread of its own, the native
// modules and view managers of the registry (one instance each), a serial queue per module
// without a method queue of its own, the UI-manager queue, and the script's views by tag.
//
// Threads: the script thread is the only thread that touches the context. make(), the
// destructor and everything about views run on the main thread. Nothing in the host blocks
// the script thread on the main thread, so the main thread may wait for the script thread.
//
// Errors (a script exception, a missing or unreadable bundle, an unregistered component) go
// to the host error log with the message and the source line; the host keeps running.
class Host : public std::enable_shared_from_this<Host> {
public:
    // Main thread. Makes the registered modules, starts the script thread and loads the bundle
    // there: a file: URL or an absolute path. No URL, or one that cannot be read, is reported
    // in the host error log, and the host runs without a bundle. There is no module provider;
    // `launchOptions` are kept for the script (empty in the application).
    static std::shared_ptr<Host> make(std::optional<std::string> bundleURL,
                                      foundation::Dictionary launchOptions = foundation::Dictionary::object());
    // Main thread. Ends the script thread (queued script work is dropped), invalidates the views
    // still registered, then ends the module queues after what they hold has run.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const std::optional<std::string>& bundleURL() const;

    // Any thread. Runs `source` on the script thread after everything queued before it (the
    // bundle first); an exception goes to the host error log with `sourceURL` and the line.
    void evaluateScript(std::string source, std::string sourceURL);
    // Any thread. Runs `block` on the script thread after everything queued before it.
    void runOnScriptThread(std::function<void()> block);
    bool isScriptThread() const;

    // The module instance registered under `name` ("FontModule", "PlayerViewManager"), or null.
    // Any thread; the host owns it.
    std::shared_ptr<Module> moduleForName(std::string_view name) const;
    std::shared_ptr<UIManager> uiManager() const;

    HostImpl& impl() { return *m_impl; }

private:
    Host();
    std::unique_ptr<HostImpl> m_impl;
};

} // namespace host
