/*
 * start() builds on the main thread: the UI-manager queue and UI manager first, then one instance
 * per registered module class. It then queues two steps on a new script queue: setting up the
 * context with a configuration of each module's methods, events and component names, then loading
 * the bundle. Modules are indexed by name, instance and component, each with the queue its methods
 * run on, and every distinct queue is kept once in m_queues. shutdown() reverses this: it closes
 * the gate, tears down and ends the script thread, invalidates leftover views, then releases
 * queues and module records.
 */
#include "Platform/Host/HostImpl.h"

// The host's life: start and shutdown on the main thread, and the hand-over to the script
// thread from any thread. The script thread's side is in HostScriptBridge.cpp, the main
// thread's view tree in HostViewTree.cpp.

#include "Platform/Foundation/Log.h"
#include "Platform/Host/EventEmitter.h"
#include "Platform/Host/Invalidating.h"
#include "Platform/Host/ScriptValue.h"
#include "Platform/Host/UIManagerImpl.h"
#include "Platform/Host/ViewComponent.h"
#include "Platform/Host/ViewManager.h"
#include "Platform/UI/Views/View.h"

#include <algorithm>
#include <unordered_set>

namespace host {
namespace {

constexpr const char* scriptQueueLabel = "com.velmora.host.script";
constexpr const char* uiQueueLabel = "com.velmora.host.uimanager";
constexpr const char* moduleQueuePrefix = "com.velmora.host.";
constexpr const char* addListenerMethod = "addListener:";
constexpr const char* removeListenersMethod = "removeListeners:";

} // namespace

// The gate holds a raw pointer to this host until shutdown() closes it.
HostImpl::HostImpl(std::optional<std::string> bundleURL, foundation::Dictionary launchOptions)
    : m_bundleURL(std::move(bundleURL)), m_launchOptions(std::move(launchOptions)), m_gate(std::make_shared<HostGate>(this))
{
}

HostImpl::~HostImpl() = default;

void HostImpl::start()
{
    DISPATCH_ASSERT_MAIN();
    // The UI queue comes first because makeModules routes every view manager onto m_uiQueue.
    auto uiQueue = std::make_shared<dispatch::SerialQueue>(uiQueueLabel, dispatch::QualityOfService::userInteractive);
    m_uiQueue = uiQueue;
    m_queues.push_back(uiQueue);
    m_uiManager = std::make_shared<UIManagerImpl>(m_gate, uiQueue);
    makeModules();

    foundation::Value modules = foundation::Value::array();
    foundation::Value components = foundation::Value::array();
    // The configuration is built after makeModules, so it lists only the methods that survived
    // filtering, plus the listener exports. "events" stays null for non-emitters.
    for (const auto& entry : m_modules) {
        foundation::Value methods = foundation::Value::array();
        for (const auto& method : entry->moduleClass.methods)
            methods.push_back({{"name", method.scriptName()}, {"argc", method.argumentCount}});
        foundation::Value description = {{"name", entry->moduleClass.name}, {"methods", methods}, {"events", nullptr}};
        if (entry->emitter)
            description["events"] = entry->supportedEvents;
        modules.push_back(description);
        if (entry->moduleClass.componentName)
            components.push_back(*entry->moduleClass.componentName);
    }
    foundation::Value config = {{"modules", modules}, {"components", components}, {"launchOptions", m_launchOptions}};

    // The script queue is made only now, and postScript does nothing while m_scriptQueue is null,
    // so no script work can be queued before the configuration exists.
    m_scriptQueue = std::make_unique<dispatch::SerialQueue>(scriptQueueLabel, dispatch::QualityOfService::userInteractive);
    postScript([this, config = std::move(config)] {
        setUpContext(config);
        loadBundle();
    });
}

void HostImpl::makeModules()
{
    std::vector<ModuleClass> classes = Registry::shared().classes();
    // The view component class goes first. Because the first class with a name serves, a
    // registered class with the same name is refused.
    classes.insert(classes.begin(), viewComponentClass());
    for (auto& moduleClass : classes) {
        if (m_modulesByName.count(moduleClass.name)) {
            foundation::Log::hostError("Module " + moduleClass.name + " is registered twice; the first one serves");
            continue;
        }
        std::shared_ptr<Module> instance;
        // A throwing factory is logged here, then caught again by the no-instance check below,
        // which skips the class.
        try {
            instance = moduleClass.factory ? moduleClass.factory() : nullptr;
        } catch (const std::exception& error) {
            foundation::Log::hostError("Module " + moduleClass.name + " could not be made: " + error.what());
        } catch (...) {
            foundation::Log::hostError("Module " + moduleClass.name + " could not be made: " + script::unknownExceptionText);
        }
        if (!instance) {
            foundation::Log::hostError("Module " + moduleClass.name + " made no instance");
            continue;
        }
        auto entry = std::make_shared<ModuleEntry>();
        entry->viewManager = moduleClass.componentName.has_value();
        if (entry->viewManager && !dynamic_cast<ViewManager*>(instance.get())) {
            foundation::Log::hostError("Module " + moduleClass.name + " has a component but is no ViewManager");
            continue;
        }
        // The gate is set before any other use of the instance, so a module's sendEvent can reach
        // the host from here on.
        instance->m_gate = m_gate;
        if (auto* emitter = dynamic_cast<EventEmitter*>(instance.get())) {
            entry->emitter = true;
            entry->supportedEvents = emitter->supportedEvents();
            // The listener exports are appended after the declared methods. If a declared method
            // has the same script name, the declared one serves and the appended export is dropped
            // as a repeat.
            moduleClass.methods.push_back(async(addListenerMethod, &EventEmitter::_addListener));
            moduleClass.methods.push_back(async(removeListenersMethod, &EventEmitter::_removeListeners));
        }
        // One record per script name: the first one serves.
        std::unordered_set<std::string> seen;
        std::vector<Method> methods;
        for (auto& method : moduleClass.methods) {
            if (!method.invoke || !seen.insert(method.scriptName()).second) {
                foundation::Log::hostError("Method " + moduleClass.name + "." + method.scriptName() + " left out: no invoker or a repeated name");
                continue;
            }
            methods.push_back(std::move(method));
        }
        moduleClass.methods = std::move(methods);

        // View managers share the UI queue; other modules use their own method queue or, without
        // one, a new serial queue named after the module. The search by pointer keeps a queue
        // shared by several modules only once in m_queues.
        std::shared_ptr<dispatch::Queue> queue = entry->viewManager ? m_uiQueue : instance->methodQueue();
        if (!queue)
            queue = std::make_shared<dispatch::SerialQueue>(moduleQueuePrefix + moduleClass.name + "Queue");
        if (std::find(m_queues.begin(), m_queues.end(), queue) == m_queues.end())
            m_queues.push_back(queue);
        entry->queue = queue;
        entry->instance = instance;
        entry->index = m_modules.size();
        entry->moduleClass = std::move(moduleClass);
        m_modules.push_back(entry);
        m_modulesByName[entry->moduleClass.name] = entry;
        m_modulesByInstance[entry->instance.get()] = entry;
        if (entry->moduleClass.componentName)
            m_components[*entry->moduleClass.componentName] = entry;
    }
}

void HostImpl::shutdown()
{
    DISPATCH_ASSERT_MAIN();
    // The gate is closed first, so other threads' gate calls return false from now on instead of
    // reaching a host being dismantled.
    m_gate->close();
    // Script blocks still queued check m_closing when they run and are skipped. tearDownContext is
    // queued directly rather than through postScript, so it still runs.
    m_closing = true;
    if (m_scriptQueue) {
        m_scriptQueue->async([this] { tearDownContext(); });
        m_scriptQueue.reset(); // joins the script thread
    }
    // What the script had not removed goes with the host.
    auto views = std::move(m_views);
    // A moved-from map is valid but unspecified, so it is cleared explicitly. Both tables are
    // therefore empty before any invalidate() runs.
    m_views.clear();
    m_registry.clear();
    for (auto& [tag, record] : views) {
        if (auto* invalidating = dynamic_cast<Invalidating*>(record.view.get()))
            invalidating->invalidate();
    }
    views.clear();
    // The UI queue is also held in m_queues, so resetting m_uiQueue alone does not end it.
    m_uiQueue.reset();
    m_queues.clear(); // each runs what it holds, then ends
    m_modulesByInstance.clear();
    m_modulesByName.clear();
    m_components.clear();
    // Module records are released only after the queues have been let go.
    m_modules.clear();
}

std::shared_ptr<Module> HostImpl::moduleForName(std::string_view name) const
{
    auto found = m_modulesByName.find(std::string(name));
    // An unknown name gives null.
    return found == m_modulesByName.end() ? nullptr : found->second->instance;
}

void HostImpl::postScript(std::function<void()> block)
{
    if (!m_scriptQueue)
        return;
    // m_closing is checked when the block runs, not when it is posted, so a block posted before
    // shutdown that has not yet run is skipped.
    m_scriptQueue->async([this, block = std::move(block)] {
        if (!m_closing)
            block();
    });
}

// A default-constructed thread id stands for no thread, so this is false until m_scriptThread is
// set and on every other thread.
bool HostImpl::isScriptThread() const { return std::this_thread::get_id() == m_scriptThread.load(); }

} // namespace host
