/*
 * Native calls arrive from the script through the four installed functions, which reach the host
 * through a thread-local pointer set when the context is made. Module calls are checked against
 * the module table, then run at once (sync methods) or posted to the module's queue, with promise
 * methods settled later through the gate and settlePromise. UI calls only append to
 * m_pendingOperations, and every path that ends a stretch of script (evaluation, hook calls,
 * promise settlement, view-manager calls) sends the whole batch to the UI-manager queue. Work from
 * other threads always enters through postScript.
 */
#include "Platform/Host/HostImpl.h"

// The script thread's side of the host: the JavaScriptCore context, the native functions the
// script API calls, promises, events into the script, and the batches of view operations handed
// to the UI-manager queue. Everything here runs on the script thread, except the entry points
// that post to it (evaluateScript, emit, dispatchViewEvent, settlePromise: any thread).

#include "Platform/Foundation/Log.h"
#include "Platform/Host/Prelude.h"
#include "Platform/Host/ScriptValue.h"
#include "Platform/Host/UIManagerImpl.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {
namespace {

constexpr const char* nativeErrorCode = "E_NATIVE";
constexpr const char* noBundleLine = "No script bundle URL: the host runs without a bundle";
constexpr const char* unreadableBundleLine = "Cannot load the script bundle ";
constexpr const char* scriptExceptionLine = "Script exception: ";
constexpr const char* scriptLogPrefix = "[script] ";
constexpr const char* fileScheme = "file://";

constexpr std::size_t maxHookArguments = 4;

// Set by setUpContext and cleared by tearDownContext on the script thread, so a callback that runs
// without a live host returns undefined instead of calling into it.
thread_local HostImpl* t_scriptHost = nullptr;

// The native functions the prelude calls. Each is a boundary with JavaScriptCore's C frames:
// what the host's code throws becomes a script exception there.
constexpr const char* callFunction = "__velmoraCall";
constexpr const char* uiFunction = "__velmoraUI";
constexpr const char* logFunction = "__velmoraLog";
constexpr const char* reportFunction = "__velmoraReport";

JSValueRef callCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    return script::atBoundary(ctx, exception, callFunction, [&] {
        return t_scriptHost ? t_scriptHost->nativeCall(ctx, argc, argv, exception) : JSValueMakeUndefined(ctx);
    });
}

JSValueRef uiCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    return script::atBoundary(ctx, exception, uiFunction, [&] {
        return t_scriptHost ? t_scriptHost->nativeUI(ctx, argc, argv, exception) : JSValueMakeUndefined(ctx);
    });
}

// Takes a level and a line; with fewer than two arguments nothing is logged. A level of 2 or more
// goes to the host error log, anything lower (for example 1) to the system log.
JSValueRef logCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    return script::atBoundary(ctx, exception, logFunction, [&] {
        if (argc >= 2) {
            const double level = JSValueToNumber(ctx, argv[0], nullptr);
            const std::string line = scriptLogPrefix + script::toUTF8(ctx, argv[1]);
            if (level >= 2)
                foundation::Log::hostError(line);
            else
                foundation::Log::system(line);
        }
        return JSValueMakeUndefined(ctx);
    });
}

// Exceptions reported from the script are logged against the prelude's URL, whichever code threw
// them.
JSValueRef reportCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef* exception)
{
    return script::atBoundary(ctx, exception, reportFunction, [&] {
        if (argc >= 1 && t_scriptHost)
            t_scriptHost->report(ctx, argv[0], preludeURL);
        return JSValueMakeUndefined(ctx);
    });
}

// The key string is released once the function and property exist. DontEnum keeps the functions
// out of enumerations of the global object.
void installFunction(JSContextRef ctx, const char* name, JSObjectCallAsFunctionCallback callback)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(ctx, key, callback);
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), key, function, kJSPropertyAttributeDontEnum, nullptr);
    JSStringRelease(key);
}

// A hook that is missing or is not an object becomes null, and callHook then quietly skips it.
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
    // Only the "localhost" part is cut off, keeping the slash so the check below passes.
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

} // namespace

void HostImpl::setUpContext(const foundation::Value& config)
{
    // Recorded first, so isScriptThread is already true for any work this method starts.
    m_scriptThread = std::this_thread::get_id();
    t_scriptHost = this;
    m_context = JSGlobalContextCreate(nullptr);
    JSContextRef ctx = m_context;
    // The native functions and the config global have to exist before the prelude is evaluated.
    installFunction(ctx, callFunction, callCallback);
    installFunction(ctx, uiFunction, uiCallback);
    installFunction(ctx, logFunction, logCallback);
    installFunction(ctx, reportFunction, reportCallback);
    script::setProperty(ctx, JSContextGetGlobalObject(ctx), "__velmoraConfig", script::fromValue(ctx, config));

    JSStringRef source = script::makeString(preludeSource);
    JSStringRef url = script::makeString(preludeURL);
    JSValueRef exception = nullptr;
    JSValueRef hooks = JSEvaluateScript(ctx, source, nullptr, url, 1, &exception);
    JSStringRelease(source);
    JSStringRelease(url);
    // The prelude has to return the hooks object. Otherwise m_hooks stays null, evaluateScript
    // then ignores every script, and each hook call is skipped.
    if (exception || !JSValueIsObject(ctx, hooks)) {
        report(ctx, exception ? exception : JSValueMakeUndefined(ctx), preludeURL);
        return;
    }
    m_hooks = JSValueToObject(ctx, hooks, nullptr);
    // Protected because the host keeps the object outside any script value; tearDownContext
    // unprotects it.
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
    // Promises still pending are dropped without being settled. Their resolve and reject functions
    // are unprotected before the context is released, and any later settlePromise for them finds
    // no id.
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

// A missing URL, a URL that is not a file path, or a file that cannot be read is logged and leaves
// the context without a bundle. Otherwise the contents are evaluated with the bundle URL as the
// source URL used in exception reports.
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
    // From any other thread the call reposts itself, moving both strings into the block.
    if (!isScriptThread()) {
        postScript([this, source = std::move(source), sourceURL = std::move(sourceURL)]() mutable {
            evaluateScript(std::move(source), std::move(sourceURL));
        });
        return;
    }
    // Nothing runs when the context is gone or the prelude failed.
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
    // Whatever view operations the script queued during evaluation go out as one batch, even when
    // it threw.
    flushViewOperations();
}

void HostImpl::report(JSContextRef ctx, JSValueRef exception, const std::string& sourceURL)
{
    foundation::Log::hostError(scriptExceptionLine + script::describeException(ctx, exception, sourceURL));
}

// Used for the four prelude hooks. A call with more than maxHookArguments values, or with a value
// that cannot be converted, is dropped without calling the hook.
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
    // The hook is called with no this object. Its exception is logged against the prelude, and the
    // view operations it queued are then flushed.
    JSObjectCallAsFunction(ctx, hook, nullptr, arguments.size(), argv, &exception);
    if (exception)
        report(ctx, exception, preludeURL);
    flushViewOperations();
}

// The script passes a module index into m_modules, a method index into that module's methods, and
// then the method's arguments. Example: argc 4 gives two arguments, which must equal
// argumentCount. The negated range tests also reject NaN, and fractional indices are truncated
// (1.5 selects method 1).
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

    // Sync methods run here on the script thread, get an empty Promise, and their result goes
    // straight back to the script. Their exceptions become script exceptions.
    if (method.kind == MethodKind::sync)
        return script::atBoundary(ctx, exception, what, [&] {
            return script::fromValue(ctx, method.invoke(*entry->instance, args, Promise{}));
        });

    Promise promise;
    JSObjectRef promiseObject = nullptr;
    // For promise methods, resolve and reject are protected and stored under a new id until
    // settled. The two closures share the settled flag, so only the first of them reaches
    // settlePromise, and it goes through the gate.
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

    // Other kinds get an empty Promise, so their failures are only logged.
    auto queue = entry->queue.lock();
    if (entry->viewManager)
        flushViewOperations(); // the script's view operations come first
    if (!queue) {
        *exception = script::makeError(ctx, what + ": the module's queue has gone");
        return undefined;
    }
    std::shared_ptr<UIManagerImpl> uiManager = entry->viewManager ? m_uiManager : nullptr;
    // The block holds the entry and the method index instead of the Method reference, so it does
    // not depend on this stack frame. Failures reject with nativeErrorCode when there is a
    // promise; for view managers the UI manager is flushed after the method.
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
            failed(script::unknownExceptionText);
        }
        if (uiManager)
            uiManager->flush();
    });
    return promiseObject ? promiseObject : undefined;
}

// Runs on the script thread. An unknown id (already settled, or dropped at teardown) or a missing
// context ends it. The entry is erased before the call, so a second settlement of the same id does
// nothing.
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
                // A rejection becomes an Error carrying the native message, with the native code
                // set as its code property.
                JSObjectRef error = script::makeError(ctx, result["message"].get<std::string>());
                script::setProperty(ctx, error, "code", script::fromValue(ctx, result["code"]));
                argument = error;
            }
        } catch (const script::ConversionError& error) {
            argument = script::makeError(ctx, std::string("result not passed to the script: ") + error.what());
            // After a conversion failure the call below goes to reject whether or not the promise
            // was resolved.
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

// Four values (op, tag, component, value) become one operation dictionary. Extra arguments are
// ignored. On a conversion failure the script gets an exception and the operation is not queued.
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

// The batch is moved out and the pending list reset to a fresh array. The UI-manager queue then
// hands applyViewOperations to the UI manager as a host block and flushes it.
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

// The module is looked up by instance pointer in a table fixed at start, so any thread may call
// this. Events from unknown modules, or names not among the module's supported events, are logged
// and dropped.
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
    // The script's emit hook receives the module class name, the event name and the body.
    postScript([this, moduleName = entry->moduleClass.name, name, body] { callHook(m_emitHook, {moduleName, name, body}); });
}

void HostImpl::dispatchViewEvent(long tag, const std::string& name, const foundation::Dictionary& body)
{
    // The script's viewEvent hook receives the tag, the event name and the body.
    postScript([this, tag, name, body] { callHook(m_viewEventHook, {tag, name, body}); });
}

} // namespace host
