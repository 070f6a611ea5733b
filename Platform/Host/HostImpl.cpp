#include "Platform/Host/HostImpl.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Host/EventEmitter.h"
#include "Platform/Host/Invalidating.h"
#include "Platform/Host/Prelude.h"
#include "Platform/Host/RootView.h"
#include "Platform/Host/ScriptValue.h"
#include "Platform/Host/UIManagerImpl.h"
#include "Platform/Host/ViewComponent.h"
#include "Platform/Host/ViewManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_set>

namespace host {
namespace {

constexpr const char* scriptQueueLabel = "com.velmora.host.script";
constexpr const char* uiQueueLabel = "com.velmora.host.uimanager";
constexpr const char* moduleQueuePrefix = "com.velmora.host.";
constexpr const char* addListenerMethod = "addListener:";
constexpr const char* removeListenersMethod = "removeListeners:";
constexpr const char* nativeErrorCode = "E_NATIVE";
constexpr const char* noBundleLine = "No script bundle URL: the host runs without a bundle";
constexpr const char* unreadableBundleLine = "Cannot load the script bundle ";
constexpr const char* scriptExceptionLine = "Script exception: ";
constexpr const char* scriptLogPrefix = "[script] ";
constexpr const char* fileScheme = "file://";
constexpr const char* unknownExceptionText = "an exception of unknown type";

constexpr std::size_t maxHookArguments = 4;

thread_local HostImpl* t_scriptHost = nullptr;

JSValueRef callCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    return t_scriptHost ? t_scriptHost->nativeCall(ctx, argc, argv, exception) : JSValueMakeUndefined(ctx);
}

JSValueRef uiCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    return t_scriptHost ? t_scriptHost->nativeUI(ctx, argc, argv, exception) : JSValueMakeUndefined(ctx);
}

JSValueRef logCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (argc >= 2) {
        const double level = JSValueToNumber(ctx, argv[0], nullptr);
        const std::string line = scriptLogPrefix + script::toUTF8(ctx, argv[1]);
        if (level >= 2)
            foundation::Log::hostError(line);
        else
            foundation::Log::system(line);
    }
    return JSValueMakeUndefined(ctx);
}

JSValueRef reportCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (argc >= 1 && t_scriptHost)
        t_scriptHost->report(ctx, argv[0], preludeURL);
    return JSValueMakeUndefined(ctx);
}

void installFunction(JSContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, key, callback);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), key, function, kJSPropertyAttributeDontEnum, nullptr);
    JSStringRelease(key);
}

JSObjectRef hookNamed(JSContextRef ctx, JSObjectRef hooks, const char* name)
{
    JSValueRef value = script::property(ctx, hooks, name);
    return JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
}

// The path of a file: URL (percent-decoded) or of an absolute path; none for anything else.
std::optional<std::string> bundlePath(const std::string& url)
{
    if (url.starts_with('/'))
        return url;
    if (!url.starts_with(fileScheme))
        return std::nullopt;
    std::string rest = url.substr(std::strlen(fileScheme));
    if (rest.starts_with("localhost/"))
        rest = rest.substr(std::strlen("localhost"));
    if (!rest.starts_with('/'))
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// A script value converted by a prop's type label; the error names what failed.
std::optional<foundation::Value> convertByLabel(const std::string& label, const foundation::Value& value, std::string& error)
{
    if (value.is_null())
        return value;
    bool fits = false;
    foundation::Value converted = value;
    if (label == uintegerType) {
        fits = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
        if (fits)
            converted = value.get<std::uint64_t>();
    } else if (label == integerType) {
        fits = value.is_number_integer()
               && (!value.is_number_unsigned() || value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
        if (fits)
            converted = value.get<std::int64_t>();
    } else if (label == doubleType) {
        fits = value.is_number();
        if (fits)
            converted = value.get<double>();
    } else if (label == boolType) {
        fits = value.is_boolean();
    } else if (label == stringType) {
        fits = value.is_string();
    } else if (label == dictionaryType) {
        fits = value.is_object();
    } else if (label == arrayType) {
        fits = value.is_array();
    } else {
        error = "unknown type label " + label;
        return std::nullopt;
    }
    if (!fits) {
        error = "JSON value " + foundation::describe(value) + " cannot be converted to " + label;
        return std::nullopt;
    }
    return converted;
}

std::optional<ui::Rect> parseFrame(const foundation::Value& value)
{
    const auto number = [](const foundation::Value& v, double& out) {
        if (!v.is_number())
            return false;
        out = v.get<double>();
        return std::isfinite(out);
    };
    double x = 0, y = 0, width = 0, height = 0;
    if (value.is_object() && value.contains("x") && value.contains("y") && value.contains("width") && value.contains("height")
        && number(value["x"], x) && number(value["y"], y) && number(value["width"], width) && number(value["height"], height))
        return ui::Rect(x, y, width, height);
    return std::nullopt;
}

std::string viewName(long tag, const std::string& component) { return component + " with tag #" + std::to_string(tag); }

} // namespace

ui::View* HostImpl::ViewRecord::get() const
{
    if (view)
        return view.get();
    // A root view is alive while its record is: it removes the record when it goes.
    auto root = rootView.lock();
    return root.get();
}

HostImpl::HostImpl(std::optional<std::string> bundleURL, foundation::Dictionary launchOptions)
    : m_bundleURL(std::move(bundleURL)), m_launchOptions(std::move(launchOptions)), m_gate(std::make_shared<HostGate>(this))
{
}

HostImpl::~HostImpl() = default;

void HostImpl::start()
{
    DISPATCH_ASSERT_MAIN();
    auto uiQueue = std::make_shared<dispatch::SerialQueue>(uiQueueLabel, dispatch::QualityOfService::userInteractive);
    m_uiQueue = uiQueue;
    m_queues.push_back(uiQueue);
    m_uiManager = std::make_shared<UIManagerImpl>(m_gate, uiQueue);
    makeModules();

    foundation::Value modules = foundation::Value::array();
    foundation::Value components = foundation::Value::array();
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

    m_scriptQueue = std::make_unique<dispatch::SerialQueue>(scriptQueueLabel, dispatch::QualityOfService::userInteractive);
    postScript([this, config = std::move(config)] {
        setUpContext(config);
        loadBundle();
    });
}

void HostImpl::makeModules()
{
    std::vector<ModuleClass> classes = Registry::shared().classes();
    classes.insert(classes.begin(), viewComponentClass());
    for (auto& moduleClass : classes) {
        if (m_modulesByName.count(moduleClass.name)) {
            foundation::Log::hostError("Module " + moduleClass.name + " is registered twice; the first one serves");
            continue;
        }
        std::shared_ptr<Module> instance;
        try {
            instance = moduleClass.factory ? moduleClass.factory() : nullptr;
        } catch (const std::exception& error) {
            foundation::Log::hostError("Module " + moduleClass.name + " could not be made: " + error.what());
        } catch (...) {
            foundation::Log::hostError("Module " + moduleClass.name + " could not be made: " + unknownExceptionText);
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
        instance->m_gate = m_gate;
        if (auto* emitter = dynamic_cast<EventEmitter*>(instance.get())) {
            entry->emitter = true;
            entry->supportedEvents = emitter->supportedEvents();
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
    m_gate->close();
    m_closing = true;
    if (m_scriptQueue) {
        m_scriptQueue->async([this] { tearDownContext(); });
        m_scriptQueue.reset(); // joins the script thread
    }
    // What the script had not removed goes with the host.
    auto views = std::move(m_views);
    m_views.clear();
    m_registry.clear();
    for (auto& [tag, record] : views) {
        if (auto* invalidating = dynamic_cast<Invalidating*>(record.view.get()))
            invalidating->invalidate();
    }
    views.clear();
    m_uiQueue.reset();
    m_queues.clear(); // each runs what it holds, then ends
    m_modulesByInstance.clear();
    m_modulesByName.clear();
    m_components.clear();
    m_modules.clear();
}

std::shared_ptr<Module> HostImpl::moduleForName(std::string_view name) const
{
    auto found = m_modulesByName.find(std::string(name));
    return found == m_modulesByName.end() ? nullptr : found->second->instance;
}

void HostImpl::postScript(std::function<void()> block)
{
    if (!m_scriptQueue)
        return;
    m_scriptQueue->async([this, block = std::move(block)] {
        if (!m_closing)
            block();
    });
}

bool HostImpl::isScriptThread() const { return std::this_thread::get_id() == m_scriptThread.load(); }

// Script thread -----------------------------------------------------------------------------

void HostImpl::setUpContext(const foundation::Value& config)
{
    m_scriptThread = std::this_thread::get_id();
    t_scriptHost = this;
    m_context = JSGlobalContextCreate(nullptr);
    JSContextRef ctx = m_context;
    installFunction(ctx, "__velmoraCall", callCallback);
    installFunction(ctx, "__velmoraUI", uiCallback);
    installFunction(ctx, "__velmoraLog", logCallback);
    installFunction(ctx, "__velmoraReport", reportCallback);
    script::setProperty(ctx, JSContextGetGlobalObject(ctx), "__velmoraConfig", script::fromValue(ctx, config));

    JSStringRef source = script::makeString(preludeSource);
    JSStringRef url = script::makeString(preludeURL);
    JSValueRef exception = nullptr;
    JSValueRef hooks = JSEvaluateScript(ctx, source, nullptr, url, 1, &exception);
    JSStringRelease(source);
    JSStringRelease(url);
    if (exception || !JSValueIsObject(ctx, hooks)) {
        report(ctx, exception ? exception : JSValueMakeUndefined(ctx), preludeURL);
        return;
    }
    m_hooks = JSValueToObject(ctx, hooks, nullptr);
    JSValueProtect(ctx, m_hooks);
    m_runHook = hookNamed(ctx, m_hooks, "run");
    m_unmountHook = hookNamed(ctx, m_hooks, "unmount");
    m_viewEventHook = hookNamed(ctx, m_hooks, "viewEvent");
    m_emitHook = hookNamed(ctx, m_hooks, "emit");
}

void HostImpl::tearDownContext()
{
    if (!m_context)
        return;
    for (auto& [id, functions] : m_promises) {
        JSValueUnprotect(m_context, functions.first);
        JSValueUnprotect(m_context, functions.second);
    }
    m_promises.clear();
    if (m_hooks)
        JSValueUnprotect(m_context, m_hooks);
    m_hooks = m_runHook = m_unmountHook = m_viewEventHook = m_emitHook = nullptr;
    JSGlobalContextRelease(m_context);
    m_context = nullptr;
    t_scriptHost = nullptr;
}

void HostImpl::loadBundle()
{
    if (!m_bundleURL) {
        foundation::Log::hostError(noBundleLine);
        return;
    }
    const auto path = bundlePath(*m_bundleURL);
    if (!path) {
        foundation::Log::hostError(unreadableBundleLine + *m_bundleURL + ": not a file URL");
        return;
    }
    std::ifstream file(*path, std::ios::binary);
    std::ostringstream contents;
    if (file)
        contents << file.rdbuf();
    if (!file || file.bad()) {
        foundation::Log::hostError(unreadableBundleLine + *m_bundleURL + ": " + std::strerror(errno));
        return;
    }
    evaluateScript(contents.str(), *m_bundleURL);
}

void HostImpl::evaluateScript(std::string source, std::string sourceURL)
{
    if (!isScriptThread()) {
        postScript([this, source = std::move(source), sourceURL = std::move(sourceURL)]() mutable {
            evaluateScript(std::move(source), std::move(sourceURL));
        });
        return;
    }
    if (!m_context || !m_hooks)
        return;
    JSStringRef code = script::makeString(source);
    JSStringRef url = script::makeString(sourceURL);
    JSValueRef exception = nullptr;
    JSEvaluateScript(m_context, code, nullptr, url, 1, &exception);
    JSStringRelease(code);
    JSStringRelease(url);
    if (exception)
        report(m_context, exception, sourceURL);
    flushViewOperations();
}

void HostImpl::report(JSContextRef ctx, JSValueRef exception, const std::string& sourceURL)
{
    foundation::Log::hostError(scriptExceptionLine + script::describeException(ctx, exception, sourceURL));
}

void HostImpl::callHook(JSObjectRef hook, std::initializer_list<foundation::Value> arguments)
{
    if (!m_context || !hook)
        return;
    JSContextRef ctx = m_context;
    // On this thread's stack, where the collector looks for live values.
    JSValueRef argv[maxHookArguments] = {};
    if (arguments.size() > maxHookArguments)
        return;
    try {
        std::size_t i = 0;
        for (const auto& argument : arguments)
            argv[i++] = script::fromValue(ctx, argument);
    } catch (const script::ConversionError& error) {
        foundation::Log::hostError(std::string("Value not passed to the script: ") + error.what());
        return;
    }
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(ctx, hook, nullptr, arguments.size(), argv, &exception);
    if (exception)
        report(ctx, exception, preludeURL);
    flushViewOperations();
}

JSValueRef HostImpl::nativeCall(JSContextRef ctx, std::size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    JSValueRef undefined = JSValueMakeUndefined(ctx);
    if (argc < 2 || !JSValueIsNumber(ctx, argv[0]) || !JSValueIsNumber(ctx, argv[1])) {
        *exception = script::makeError(ctx, "native call without a module and a method");
        return undefined;
    }
    const double moduleId = JSValueToNumber(ctx, argv[0], nullptr);
    const double methodId = JSValueToNumber(ctx, argv[1], nullptr);
    if (!(moduleId >= 0 && moduleId < double(m_modules.size()))) {
        *exception = script::makeError(ctx, "native call of an unknown module");
        return undefined;
    }
    const auto entry = m_modules[std::size_t(moduleId)];
    const auto& methods = entry->moduleClass.methods;
    if (!(methodId >= 0 && methodId < double(methods.size()))) {
        *exception = script::makeError(ctx, "native call of an unknown method of " + entry->moduleClass.name);
        return undefined;
    }
    const std::size_t methodIndex = std::size_t(methodId);
    const Method& method = methods[methodIndex];
    const std::string what = entry->moduleClass.name + "." + method.scriptName();

    Arguments args;
    try {
        for (std::size_t i = 2; i < argc; ++i)
            args.push_back(script::toValue(ctx, argv[i]));
    } catch (const script::ConversionError& error) {
        *exception = script::makeError(ctx, what + ": " + error.what());
        return undefined;
    }
    if (args.size() != method.argumentCount) {
        *exception = script::makeError(ctx, what + "() takes " + std::to_string(method.argumentCount) + " argument(s), got "
                                                + std::to_string(args.size()));
        return undefined;
    }

    if (method.kind == MethodKind::sync) {
        try {
            return script::fromValue(ctx, method.invoke(*entry->instance, args, Promise{}));
        } catch (const std::exception& error) {
            *exception = script::makeError(ctx, what + ": " + error.what());
        } catch (...) {
            *exception = script::makeError(ctx, what + ": " + unknownExceptionText);
        }
        return undefined;
    }

    Promise promise;
    JSObjectRef promiseObject = nullptr;
    if (method.kind == MethodKind::promise) {
        JSObjectRef resolve = nullptr;
        JSObjectRef reject = nullptr;
        promiseObject = JSObjectMakeDeferredPromise(ctx, &resolve, &reject, exception);
        if (!promiseObject)
            return undefined;
        JSValueProtect(ctx, resolve);
        JSValueProtect(ctx, reject);
        const std::uint64_t id = m_nextPromise++;
        m_promises[id] = {resolve, reject};
        auto settled = std::make_shared<std::atomic<bool>>(false);
        promise.resolve = [gate = m_gate, id, settled](foundation::Value result) {
            if (!settled->exchange(true))
                gate->with([&](HostImpl& impl) { impl.settlePromise(id, true, std::move(result)); });
        };
        promise.reject = [gate = m_gate, id, settled](std::string code, std::string message) {
            if (!settled->exchange(true))
                gate->with([&](HostImpl& impl) {
                    impl.settlePromise(id, false, {{"code", std::move(code)}, {"message", std::move(message)}});
                });
        };
    }

    auto queue = entry->queue.lock();
    if (entry->viewManager)
        flushViewOperations(); // the script's view operations come first
    if (!queue) {
        *exception = script::makeError(ctx, what + ": the module's queue has gone");
        return undefined;
    }
    std::shared_ptr<UIManagerImpl> uiManager = entry->viewManager ? m_uiManager : nullptr;
    queue->async([entry, methodIndex, args = std::move(args), promise, what, uiManager] {
        const Method& method = entry->moduleClass.methods[methodIndex];
        const auto failed = [&](const std::string& text) {
            if (promise.reject)
                promise.reject(nativeErrorCode, what + ": " + text);
            else
                foundation::Log::hostError(what + " failed: " + text);
        };
        try {
            method.invoke(*entry->instance, args, promise);
        } catch (const std::exception& error) {
            failed(error.what());
        } catch (...) {
            failed(unknownExceptionText);
        }
        if (uiManager)
            uiManager->flush();
    });
    return promiseObject ? promiseObject : undefined;
}

void HostImpl::settlePromise(std::uint64_t id, bool resolved, foundation::Value result)
{
    postScript([this, id, resolved, result = std::move(result)] {
        auto found = m_promises.find(id);
        if (found == m_promises.end() || !m_context)
            return;
        auto [resolve, reject] = found->second;
        m_promises.erase(found);
        JSContextRef ctx = m_context;
        JSValueRef argument = nullptr;
        try {
            if (resolved) {
                argument = script::fromValue(ctx, result);
            } else {
                JSObjectRef error = script::makeError(ctx, result["message"].get<std::string>());
                script::setProperty(ctx, error, "code", script::fromValue(ctx, result["code"]));
                argument = error;
            }
        } catch (const script::ConversionError& error) {
            argument = script::makeError(ctx, std::string("result not passed to the script: ") + error.what());
            resolve = reject;
        }
        JSValueRef exception = nullptr;
        JSObjectCallAsFunction(ctx, resolved ? resolve : reject, nullptr, 1, &argument, &exception);
        JSValueUnprotect(ctx, resolve);
        JSValueUnprotect(ctx, reject);
        if (exception)
            report(ctx, exception, preludeURL);
        flushViewOperations();
    });
}

JSValueRef HostImpl::nativeUI(JSContextRef ctx, std::size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    JSValueRef undefined = JSValueMakeUndefined(ctx);
    if (argc < 4) {
        *exception = script::makeError(ctx, "UIManager: an operation without its arguments");
        return undefined;
    }
    try {
        foundation::Value operation = {{"op", script::toValue(ctx, argv[0])},
                                       {"tag", script::toValue(ctx, argv[1])},
                                       {"component", script::toValue(ctx, argv[2])},
                                       {"value", script::toValue(ctx, argv[3])}};
        m_pendingOperations.push_back(std::move(operation));
    } catch (const script::ConversionError& error) {
        *exception = script::makeError(ctx, std::string("UIManager: ") + error.what());
    }
    return undefined;
}

void HostImpl::flushViewOperations()
{
    if (m_pendingOperations.empty())
        return;
    foundation::Value batch = std::move(m_pendingOperations);
    m_pendingOperations = foundation::Value::array();
    auto queue = m_uiQueue;
    queue->async([uiManager = m_uiManager, batch = std::move(batch)] {
        uiManager->addHostBlock([batch](HostImpl& impl) { impl.applyViewOperations(batch); });
        uiManager->flush();
    });
}

void HostImpl::emit(const Module* module, const std::string& name, const foundation::Value& body)
{
    auto found = m_modulesByInstance.find(module);
    if (found == m_modulesByInstance.end()) {
        foundation::Log::hostError("Event " + name + " sent by a module this host did not make");
        return;
    }
    const auto& entry = found->second;
    const auto& events = entry->supportedEvents;
    if (std::find(events.begin(), events.end(), name) == events.end()) {
        foundation::Log::hostError("Event " + name + " is not a supported event of " + entry->moduleClass.name);
        return;
    }
    postScript([this, moduleName = entry->moduleClass.name, name, body] { callHook(m_emitHook, {moduleName, name, body}); });
}

void HostImpl::dispatchViewEvent(long tag, const std::string& name, const foundation::Dictionary& body)
{
    postScript([this, tag, name, body] { callHook(m_viewEventHook, {tag, name, body}); });
}

// Main thread --------------------------------------------------------------------------------

long HostImpl::registerRoot(const std::shared_ptr<RootView>& root, const std::string& moduleName,
                            const foundation::Dictionary& initialProperties)
{
    DISPATCH_ASSERT_MAIN();
    const long tag = m_nextRootTag;
    m_nextRootTag += 10;
    ViewRecord record;
    record.rootView = root;
    m_views[tag] = std::move(record);
    postScript([this, moduleName, tag, initialProperties] { callHook(m_runHook, {moduleName, tag, initialProperties}); });
    return tag;
}

void HostImpl::unregisterRoot(long rootTag)
{
    DISPATCH_ASSERT_MAIN();
    auto found = m_views.find(rootTag);
    if (found == m_views.end())
        return;
    const std::vector<long> children = found->second.children;
    for (long child : children)
        removeView(child);
    m_views.erase(rootTag);
    postScript([this, rootTag] { callHook(m_unmountHook, {rootTag}); });
}

void HostImpl::layoutRoot(long rootTag)
{
    DISPATCH_ASSERT_MAIN();
    auto found = m_views.find(rootTag);
    if (found != m_views.end())
        layoutChildren(found->second);
}

void HostImpl::layoutChildren(const ViewRecord& record)
{
    ui::View* parent = record.get();
    if (!parent)
        return;
    const ui::Rect bounds = parent->bounds();
    for (long tag : record.children) {
        auto found = m_views.find(tag);
        if (found == m_views.end() || !found->second.view)
            continue;
        found->second.view->setFrame(found->second.frame.value_or(bounds));
        layoutChildren(found->second);
    }
}

std::shared_ptr<ui::View> HostImpl::viewForTag(long tag) const
{
    auto found = m_registry.find(tag);
    return found == m_registry.end() ? nullptr : found->second;
}

void HostImpl::applyViewOperations(const foundation::Value& operations)
{
    DISPATCH_ASSERT_MAIN();
    for (const auto& operation : operations) {
        const std::string op = operation.value("op", "");
        const long tag = operation["tag"].is_number_integer() ? operation["tag"].get<long>() : 0;
        if (op == "create")
            createView(tag, operation["component"].is_string() ? operation["component"].get<std::string>() : "", operation["value"]);
        else if (op == "update") {
            auto found = m_views.find(tag);
            if (found == m_views.end() || !found->second.view)
                foundation::Log::hostError("Cannot update: no view with tag #" + std::to_string(tag));
            else
                applyProps(tag, found->second, operation["value"]);
        } else if (op == "children")
            setChildren(tag, operation["value"]);
        else if (op == "remove")
            removeView(tag);
        else
            foundation::Log::hostError("Unknown view operation " + foundation::describe(operation["op"]));
    }
    for (const auto& [tag, record] : m_views)
        if (!record.view)
            layoutChildren(record);
}

void HostImpl::createView(long tag, const std::string& component, const foundation::Value& props)
{
    auto manager = m_components.find(component);
    if (manager == m_components.end()) {
        foundation::Log::hostError("No view manager for the component " + component);
        return;
    }
    if (m_views.count(tag)) {
        foundation::Log::hostError("A view with tag #" + std::to_string(tag) + " exists already");
        return;
    }
    std::shared_ptr<ui::View> view;
    try {
        view = static_cast<ViewManager&>(*manager->second->instance).view();
    } catch (const std::exception& error) {
        foundation::Log::hostError("View manager of " + component + " failed: " + error.what());
    } catch (...) {
        foundation::Log::hostError("View manager of " + component + " failed: " + unknownExceptionText);
    }
    if (!view) {
        foundation::Log::hostError("View manager of " + component + " made no view for tag #" + std::to_string(tag));
        return;
    }
    view->setTag(tag);
    ViewRecord record;
    record.view = view;
    record.manager = manager->second;
    auto& stored = m_views[tag] = std::move(record);
    m_registry[tag] = view;
    applyProps(tag, stored, props);
}

void HostImpl::applyProps(long tag, ViewRecord& record, const foundation::Value& props)
{
    if (!props.is_object()) {
        foundation::Log::hostError("Props of " + viewName(tag, *record.manager->moduleClass.componentName) + " are not a dictionary");
        return;
    }
    for (const auto& [name, value] : props.items())
        applyProp(tag, record, name, value);
}

void HostImpl::applyProp(long tag, ViewRecord& record, const std::string& name, const foundation::Value& value)
{
    const std::string& component = *record.manager->moduleClass.componentName;
    if (name == "frame") {
        if (value.is_null()) {
            record.frame.reset();
        } else if (auto frame = parseFrame(value)) {
            record.frame = frame;
            record.view->setFrame(*frame);
        } else {
            foundation::Log::hostError("Invalid frame of " + viewName(tag, component) + ": " + foundation::describe(value));
        }
        return;
    }
    const auto& props = record.manager->moduleClass.props;
    auto prop = std::find_if(props.begin(), props.end(), [&](const Prop& p) { return p.name == name; });
    if (prop == props.end()) {
        foundation::Log::hostError("Unknown prop '" + name + "' of " + viewName(tag, component));
        return;
    }
    const std::string failure = "Error setting prop '" + name + "' of " + viewName(tag, component) + ": ";
    try {
        if (prop->custom) {
            if (prop->setCustom)
                prop->setCustom(*record.view, value.is_null() ? std::nullopt : std::optional<foundation::Value>(value));
        } else if (prop->typeLabel == directEventType) {
            if (!value.is_null() && !value.is_boolean()) {
                foundation::Log::hostError(failure + "JSON value " + foundation::describe(value) + " cannot be converted to " + directEventType);
                return;
            }
            DirectEventBlock sender;
            if (value.is_boolean() && value.get<bool>())
                sender = [gate = m_gate, tag, name](const foundation::Dictionary& body) {
                    gate->with([&](HostImpl& impl) { impl.dispatchViewEvent(tag, name, body); });
                };
            if (prop->setEvent)
                prop->setEvent(*record.view, std::move(sender));
        } else {
            std::string error;
            auto converted = convertByLabel(prop->typeLabel, value, error);
            if (!converted) {
                foundation::Log::hostError(failure + error);
                return;
            }
            if (prop->set)
                prop->set(*record.view, *converted);
        }
    } catch (const std::exception& error) {
        foundation::Log::hostError(failure + error.what());
    } catch (...) {
        foundation::Log::hostError(failure + unknownExceptionText);
    }
}

void HostImpl::setChildren(long tag, const foundation::Value& children)
{
    auto found = m_views.find(tag);
    ui::View* parentView = found == m_views.end() ? nullptr : found->second.get();
    if (!parentView || !children.is_array()) {
        foundation::Log::hostError("Cannot set children: no view with tag #" + std::to_string(tag));
        return;
    }
    std::vector<long> list;
    for (const auto& child : children) {
        const long childTag = child.is_number_integer() ? child.get<long>() : 0;
        auto c = m_views.find(childTag);
        if (c == m_views.end() || !c->second.view) {
            foundation::Log::hostError("Cannot add child #" + std::to_string(childTag) + " to #" + std::to_string(tag) + ": no such view");
            continue;
        }
        // A view cannot go into itself or below itself.
        bool cycle = false;
        for (long up = tag; up && !cycle; up = m_views.count(up) ? m_views[up].parent : 0)
            cycle = up == childTag;
        if (cycle || std::find(list.begin(), list.end(), childTag) != list.end()) {
            foundation::Log::hostError("Cannot add child #" + std::to_string(childTag) + " to #" + std::to_string(tag) + ": it would hold itself");
            continue;
        }
        list.push_back(childTag);
    }
    ViewRecord& parent = m_views[tag];
    for (long old : parent.children) {
        if (std::find(list.begin(), list.end(), old) != list.end())
            continue;
        auto c = m_views.find(old);
        if (c != m_views.end() && c->second.parent == tag) {
            c->second.parent = 0;
            c->second.view->removeFromSuperview();
        }
    }
    for (long childTag : list) {
        ViewRecord& child = m_views[childTag];
        if (child.parent && child.parent != tag)
            detach(childTag);
        child.parent = tag;
        parentView->addSubview(child.view);
    }
    parent.children = std::move(list);
}

void HostImpl::detach(long tag)
{
    ViewRecord& record = m_views[tag];
    auto parent = m_views.find(record.parent);
    if (parent != m_views.end()) {
        auto& siblings = parent->second.children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), tag), siblings.end());
    }
    record.parent = 0;
    if (record.view)
        record.view->removeFromSuperview();
}

void HostImpl::removeView(long tag)
{
    auto found = m_views.find(tag);
    if (found == m_views.end() || !found->second.view) {
        foundation::Log::hostError("Cannot remove: no view with tag #" + std::to_string(tag));
        return;
    }
    detach(tag);
    // The view and everything below it leave the registry, then are told.
    std::vector<std::shared_ptr<ui::View>> removed;
    std::vector<long> pending{tag};
    while (!pending.empty()) {
        const long next = pending.back();
        pending.pop_back();
        auto record = m_views.find(next);
        if (record == m_views.end())
            continue;
        pending.insert(pending.end(), record->second.children.begin(), record->second.children.end());
        removed.push_back(record->second.view);
        m_registry.erase(next);
        m_views.erase(record);
    }
    for (const auto& view : removed)
        if (auto* invalidating = dynamic_cast<Invalidating*>(view.get()))
            invalidating->invalidate();
}

} // namespace host
