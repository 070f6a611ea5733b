#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/Host/HostGate.h"
#include "Platform/Host/Registry.h"
#include "Platform/Host/UIManager.h"
#include "Platform/UI/Graphics/Geometry.h"

#include <JavaScriptCore/JavaScript.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ui {
class View;
}

namespace host {

class EventEmitter;
class Module;
class RootView;
class UIManagerImpl;

// One module instance with what the host keeps about it. Made on the main thread at start
// and never changed afterwards, so any thread may read it.
struct ModuleEntry {
    ModuleClass moduleClass; // methods include an emitter's listener exports
    std::shared_ptr<Module> instance;
    std::weak_ptr<dispatch::Queue> queue; // owned by the host (see m_queues)
    std::vector<std::string> supportedEvents;
    bool emitter{false};
    bool viewManager{false};
    std::size_t index{0};
};

// The host's inner parts. Three kinds of state, each with its own thread and source file:
//   script thread: the context, pending view operations, pending promises (HostScriptBridge.cpp);
//   main thread:   the views by tag and the root views (HostViewTree.cpp);
//   immutable after start: the module entries and the queues (HostImpl.cpp: start, shutdown).
class HostImpl {
public:
    HostImpl(std::optional<std::string> bundleURL, foundation::Dictionary launchOptions);
    ~HostImpl();

    void start();    // main thread
    void shutdown(); // main thread

    const std::optional<std::string>& bundleURL() const { return m_bundleURL; }
    const std::shared_ptr<HostGate>& gate() const { return m_gate; }
    std::shared_ptr<UIManagerImpl> uiManager() const { return m_uiManager; }
    std::shared_ptr<dispatch::Queue> uiQueue() const { return m_uiQueue; }
    const std::vector<std::shared_ptr<const ModuleEntry>>& modules() const { return m_modules; }
    std::shared_ptr<Module> moduleForName(std::string_view name) const;

    // Any thread (through the gate or by the host's owner).
    void postScript(std::function<void()> block);
    bool isScriptThread() const;
    void evaluateScript(std::string source, std::string sourceURL);
    void emit(const Module* module, const std::string& name, const foundation::Value& body);
    void dispatchViewEvent(long tag, const std::string& name, const foundation::Dictionary& body);
    void settlePromise(std::uint64_t id, bool resolved, foundation::Value result);

    // Main thread.
    long registerRoot(const std::shared_ptr<RootView>& root, const std::string& moduleName,
                      const foundation::Dictionary& initialProperties);
    void unregisterRoot(long rootTag);
    void layoutRoot(long rootTag);
    void applyViewOperations(const foundation::Value& operations);
    const ViewRegistry& viewRegistry() const { return m_registry; }
    std::shared_ptr<ui::View> viewForTag(long tag) const;

    // Script thread: the native functions behind the script API.
    JSValueRef nativeCall(JSContextRef ctx, std::size_t argc, const JSValueRef argv[], JSValueRef* exception);
    JSValueRef nativeUI(JSContextRef ctx, std::size_t argc, const JSValueRef argv[], JSValueRef* exception);
    void report(JSContextRef ctx, JSValueRef exception, const std::string& sourceURL);

private:
    struct ViewRecord {
        std::shared_ptr<ui::View> view;   // a script view
        std::weak_ptr<ui::View> rootView; // a root view (which holds the host)
        std::shared_ptr<const ModuleEntry> manager;
        std::vector<long> children;
        long parent{0};
        std::optional<ui::Rect> frame;
        ui::View* get() const;
    };

    void makeModules();
    // Script thread.
    void setUpContext(const foundation::Value& config);
    void tearDownContext();
    void loadBundle();
    void callHook(JSObjectRef hook, std::initializer_list<foundation::Value> arguments);
    void flushViewOperations();
    // Main thread.
    void createView(long tag, const std::string& component, const foundation::Value& props);
    void applyProps(long tag, ViewRecord& record, const foundation::Value& props);
    void applyProp(long tag, ViewRecord& record, const std::string& name, const foundation::Value& value);
    void setChildren(long tag, const foundation::Value& children);
    void removeView(long tag);
    void detach(long tag);
    void layoutChildren(const ViewRecord& record);

    std::optional<std::string> m_bundleURL;
    foundation::Dictionary m_launchOptions;
    std::shared_ptr<HostGate> m_gate;

    // Immutable after start.
    std::vector<std::shared_ptr<const ModuleEntry>> m_modules;
    std::unordered_map<std::string, std::shared_ptr<const ModuleEntry>> m_modulesByName;
    std::unordered_map<const Module*, std::shared_ptr<const ModuleEntry>> m_modulesByInstance;
    std::unordered_map<std::string, std::shared_ptr<const ModuleEntry>> m_components;
    // Every method queue, the UI-manager queue first. Only the host holds them strongly, so a
    // queue always ends on the main thread.
    std::vector<std::shared_ptr<dispatch::Queue>> m_queues;
    std::shared_ptr<dispatch::Queue> m_uiQueue;
    std::shared_ptr<UIManagerImpl> m_uiManager;
    // Read by postScript (from the owner, or under the gate, which shutdown closes first); the
    // script thread's own work never reads it, since shutdown clears it while that work runs.
    std::unique_ptr<dispatch::SerialQueue> m_scriptQueue;
    std::atomic<std::thread::id> m_scriptThread{};
    std::atomic<bool> m_closing{false};

    // Script thread.
    JSGlobalContextRef m_context{nullptr};
    JSObjectRef m_hooks{nullptr};
    JSObjectRef m_runHook{nullptr};
    JSObjectRef m_unmountHook{nullptr};
    JSObjectRef m_viewEventHook{nullptr};
    JSObjectRef m_emitHook{nullptr};
    foundation::Value m_pendingOperations = foundation::Value::array();
    std::uint64_t m_nextPromise{1};
    std::map<std::uint64_t, std::pair<JSObjectRef, JSObjectRef>> m_promises;

    // Main thread.
    std::unordered_map<long, ViewRecord> m_views;
    ViewRegistry m_registry;
    long m_nextRootTag{1};
};

} // namespace host
