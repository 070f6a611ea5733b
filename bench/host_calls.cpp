// The cost of one synchronous export call and of one event sent to a script listener, through
// the host, each beside a bare JavaScriptCore call of a native function made here, as ratios.
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/EventEmitter.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Registry.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kCalls = 20000; // per round
constexpr int kRounds = 9;    // the median round counts

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sorts a copy and takes the element at size/2, the upper middle for even counts; with kRounds = 9
// it is the fifth value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Signals the bench thread from the script thread.
struct Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool done{false};
    void raise()
    {
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_all();
    }
    // Waits at most 60 seconds for raise, then clears done so that the next round's wait blocks
    // again.
    void wait()
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
        done = false;
    }
};
// Shared by BenchModule::done, which the script calls, and by both host measurements, which wait
// on it.
Signal g_signal;

class BenchModule : public host::Module {
public:
    long echo(long value) { return value; }
    void done() { g_signal.raise(); }
};
// Registers the module as Bench with two synchronous exports: echo returns its argument, and done
// raises g_signal.
const host::ModuleRegistrar<BenchModule> benchRegistrar{
    "Bench", {host::sync("echo:", &BenchModule::echo), host::sync("done", &BenchModule::done)}};

class PingModule : public host::EventEmitter {
public:
    std::vector<std::string> supportedEvents() const override { return {"ping"}; }
};
// An emitter whose one event is ping, with no exports; main takes the host's instance to send
// events.
const host::ModuleRegistrar<PingModule> pingRegistrar{"Ping", {}};

// ---- bare JavaScriptCore -------------------------------------------------------------------

JSValueRef bareEcho(JSContextRef, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // The bare counterpart of Bench.echo: hands back its first argument.
    return argc ? argv[0] : nullptr;
}

JSValueRef evaluate(JSGlobalContextRef ctx, const std::string& source)
{
    JSStringRef code = JSStringCreateWithUTF8CString(source.c_str());
    JSValueRef result = JSEvaluateScript(ctx, code, nullptr, nullptr, 1, nullptr);
    JSStringRelease(code);
    return result;
}

// Seconds per call of a native function from a script loop.
double bareScriptToNative(JSGlobalContextRef ctx)
{
    const double start = now();
    // The whole loop is one evaluation, so the time per call includes the script loop's own cost.
    evaluate(ctx, "for (let i = 0; i < " + std::to_string(kCalls) + "; ++i) echo(i);");
    return (now() - start) / kCalls;
}

// Seconds per call of a script listener from native code, with a text argument.
double bareNativeToScript(JSGlobalContextRef ctx, JSObjectRef listener)
{
    // The script string is made once; each call makes a fresh value from it.
    JSStringRef text = JSStringCreateWithUTF8CString("ping");
    const double start = now();
    for (int i = 0; i < kCalls; ++i) {
        JSValueRef argument = JSValueMakeString(ctx, text);
        JSObjectCallAsFunction(ctx, listener, nullptr, 1, &argument, nullptr);
    }
    const double seconds = (now() - start) / kCalls;
    JSStringRelease(text);
    return seconds;
}

// ---- through the host ------------------------------------------------------------------------

double hostSyncCall(host::Host& host)
{
    const double start = now();
    // The clock stops when the script's final Bench.done raises g_signal, so the span covers all
    // kCalls exports however evaluateScript returns.
    host.evaluateScript("for (let i = 0; i < " + std::to_string(kCalls) + "; ++i) Bench.echo(i); Bench.done();", "bench.js");
    g_signal.wait();
    return (now() - start) / kCalls;
}

double hostEvent(host::Host& host, PingModule& ping)
{
    // Resets the listener's counter before the pings, so the listener calls Bench.done at exactly
    // the kCalls-th ping of this round.
    host.evaluateScript("pings = 0;", "bench.js");
    const double start = now();
    for (int i = 0; i < kCalls; ++i)
        ping.sendEvent("ping", "ping");
    // Times delivery, not just sending: the wait ends when the listener has counted every ping.
    g_signal.wait();
    return (now() - start) / kCalls;
}

// Host 2e-6 s and bare 5e-7 s print 2.000, 0.500 and a ratio of 4.0; a zero bare time prints a
// ratio of 0.
void line(const char* what, double host, double bare)
{
    std::printf("%-34s host %8.3f us  bare %8.3f us  ratio host/bare %6.1f\n", what, host * 1e6, bare * 1e6,
                bare > 0 ? host / bare : 0);
}

} // namespace

int main()
{
    dispatch::RunLoop::main();
    foundation::Log::setQuiet(true);

    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSStringRef name = JSStringCreateWithUTF8CString("echo");
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, JSObjectMakeFunctionWithCallback(ctx, name, bareEcho),
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);
    // The script's value is the arrow function; protecting it keeps it alive while only native
    // code holds it.
    JSObjectRef listener = JSValueToObject(ctx, evaluate(ctx, "let heard = 0; (body => { heard++; })"), nullptr);
    JSValueProtect(ctx, listener);

    auto host = host::Host::make(std::nullopt);
    // The listener counts pings and calls Bench.done when the count reaches kCalls.
    host->evaluateScript("const Bench = NativeModules.Bench; let pings = 0;"
                         "new NativeEventEmitter(NativeModules.Ping).addListener('ping', body => {"
                         "  if (++pings === " + std::to_string(kCalls) + ") Bench.done(); });",
                         "setup.js");
    auto ping = std::dynamic_pointer_cast<PingModule>(host->moduleForName("Ping"));

    std::vector<double> syncHost, syncBare, eventHost, eventBare;
    // Each round runs the four measurements in the same order, and each figure is the median over
    // the rounds.
    for (int round = 0; round < kRounds; ++round) {
        syncBare.push_back(bareScriptToNative(ctx));
        syncHost.push_back(hostSyncCall(*host));
        eventBare.push_back(bareNativeToScript(ctx, listener));
        eventHost.push_back(hostEvent(*host, *ping));
    }
    std::printf("host calls: median of %d rounds of %d calls each\n", kRounds, kCalls);
    line("sync export call (script->native)", median(syncHost), median(syncBare));
    line("event to a listener (native->script)", median(eventHost), median(eventBare));

    // The host goes first; the listener is unprotected before its context is released.
    host.reset();
    JSValueUnprotect(ctx, listener);
    JSGlobalContextRelease(ctx);
    return 0;
}
