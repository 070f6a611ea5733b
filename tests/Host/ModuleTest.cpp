/*
 * Tests native modules as scripts see them. Probe has sync, queued and promise exports and records
 * what it sees in the shared journal. Ticker is an event emitter that counts its observing hooks.
 * Each test starts a host with a script wrapped as component App, waits on the main loop for
 * reports, and checks their values, their threads, logged host errors and the exceptions scripts
 * catch. The registrars run during static initialization, before any test starts a host.
 */
#include "HostTestSupport.h"

#include <gmock/gmock.h>

using hosttest::journal;
using hosttest::threadKind;
using ::testing::HasSubstr;

namespace {

class ProbeModule : public host::Module {
public:
    void report(foundation::Value value)
    {
        // Sync exports run on the script thread while the test reads on the main thread, hence the
        // journal lock.
        std::lock_guard lock(journal().mutex);
        journal().reports.push_back(std::move(value));
    }
    long add(long a, long b)
    {
        // Counting calls that reach native code lets a test prove that bad calls were refused
        // before it.
        ++journal().addCalls;
        return a + b;
    }
    std::string where() { return threadKind(); }
    // Three kinds of throw, a standard exception, bad_alloc and a plain int, test how each crosses
    // back into script.
    void fail() { throw std::runtime_error("native failure"); }
    void exhaust() { throw std::bad_alloc(); }
    long failOddly() { throw 7; }
    void note(std::string what)
    {
        std::lock_guard lock(journal().mutex);
        journal().threads.push_back(what + ":" + threadKind());
        // The thread id lets a test check that all queued exports share one worker.
        journal().queueThreads.push_back(std::this_thread::get_id());
    }
    void later(foundation::Value, host::Resolve resolve, host::Reject)
    {
        note("later");
        std::lock_guard lock(journal().mutex);
        // The resolver is kept so the test can settle the promise later from another thread.
        journal().pendingResolve = std::move(resolve);
    }
    void refuse(host::Resolve, host::Reject reject)
    {
        note("refuse");
        // The script sees this code and message as e.code and e.message.
        reject("E_REFUSED", "refused on purpose");
    }
};

// The colon-separated parts of each name match the method's parameters: "add:b:" has two, and
// "later:resolver:rejecter:" covers the value, resolve and reject. Scripts call an export by its
// first part, as in Probe.add. sync exports return their value directly on the script thread,
// async exports run later on the module's queue, and promise exports return a promise.
const host::ModuleRegistrar<ProbeModule> probeRegistrar{"Probe",
    {host::sync("report:", &ProbeModule::report), host::sync("add:b:", &ProbeModule::add),
     host::sync("where", &ProbeModule::where), host::sync("fail", &ProbeModule::fail),
     host::sync("exhaust", &ProbeModule::exhaust), host::sync("failOddly", &ProbeModule::failOddly),
     host::async("note:", &ProbeModule::note), host::promise("later:resolver:rejecter:", &ProbeModule::later),
     host::promise("refuse:rejecter:", &ProbeModule::refuse)}};

class TickerModule : public host::EventEmitter {
public:
    // Only these names are accepted, both by addListener in script and by sendEvent.
    std::vector<std::string> supportedEvents() const override { return {"tick", "tock"}; }
    void startObserving() override
    {
        // It is called when the first listener is added; the tests expect it once and on the
        // module's queue.
        ++journal().startObserving;
        std::lock_guard lock(journal().mutex);
        journal().threads.push_back("start:" + threadKind());
    }
    void stopObserving() override { ++journal().stopObserving; }
};

// The empty list gives Ticker no exports of its own beyond the emitter's.
const host::ModuleRegistrar<TickerModule> tickerRegistrar{"Ticker", {}};

// Wraps a test body into a registered component "App".
std::string app(const std::string& body)
{
    // The body runs when the host renders App in the fixture's root view, with NativeModules.Probe
    // bound as Probe.
    return "const Probe = NativeModules.Probe;\n"
           "AppRegistry.registerComponent('App', () => (props, rootTag) => {\n" + body + "\n});\n";
}

class ModuleTest : public hosttest::HostFixture {};

TEST_F(ModuleTest, ExportsRunOnTheirThreads)
{
    // where and add answer on the script thread. note is queued, so it returns undefined at once.
    // refuse is rejected.
    start(app("Probe.report(Probe.where());\n"
              "Probe.report(Probe.add(2, 3));\n"
              "Probe.report(Probe.note('first') === undefined);\n"
              "Probe.note('second');\n"
              "Probe.refuse().catch(e => Probe.report('rejected'));"));
    // The four reports are "script", 5, true and 'rejected'.
    ASSERT_TRUE(waitForReports(4));
    const auto reports = journal().reportsCopy();
    EXPECT_EQ(reports[0], "script");
    EXPECT_EQ(reports[1], 5);
    // The long result stays an integer rather than turning into a double.
    EXPECT_TRUE(reports[1].is_number_integer());
    EXPECT_EQ(reports[2], true);
    std::lock_guard lock(journal().mutex);
    // "other" means the queued exports ran on neither the main thread nor the script thread.
    EXPECT_EQ(journal().threads, (std::vector<std::string>{"first:other", "second:other", "refuse:other"}));
    // One serial queue made for the module: every queued export on the same worker.
    ASSERT_EQ(journal().queueThreads.size(), 3u);
    EXPECT_EQ(journal().queueThreads[0], journal().queueThreads[1]);
    EXPECT_EQ(journal().queueThreads[0], journal().queueThreads[2]);
}

TEST_F(ModuleTest, PromiseSettlesAfterTheScriptHasContinued)
{
    start(app("let continued = false;\n"
              "Probe.later(1).then(v => Probe.report({value: v, continued}));\n"
              "continued = true;\n"
              "Probe.report('continued');\n"
              "Probe.refuse().catch(e => Probe.report({code: e.code, message: e.message}));"));
    // The two reports are 'continued' and refuse's object; later's report waits for the resolver.
    ASSERT_TRUE(waitForReports(2));
    // later stores its resolver on the module's queue, so the test polls until it appears.
    ASSERT_TRUE(waitFor([] {
        std::lock_guard lock(journal().mutex);
        return journal().pendingResolve != nullptr;
    }));
    host::Resolve resolve;
    {
        std::lock_guard lock(journal().mutex);
        resolve = journal().pendingResolve;
    }
    // Settled from another thread; a second settlement is ignored.
    std::thread([resolve] {
        resolve(foundation::Value{{"n", 42}});
        resolve("again");
    }).join();
    ASSERT_TRUE(waitForReports(3));
    // settle lets any report caused by the second resolve arrive before the count of 3 is checked.
    settle();
    const auto reports = journal().reportsCopy();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "continued");
    EXPECT_EQ(reports[1], (foundation::Value{{"code", "E_REFUSED"}, {"message", "refused on purpose"}}));
    // continued is true, so the then callback ran only after the script had moved on past the
    // call.
    EXPECT_EQ(reports[2], (foundation::Value{{"value", {{"n", 42}}}, {"continued", true}}));
}

TEST_F(ModuleTest, BadCallsAreScriptExceptionsNamingModuleAndMethod)
{
    // Each attempt reports either the exception's message or 'no exception'. The attempts use an
    // unknown export, too few and too many arguments, a native throw, a wrong argument type, a
    // list 201 levels deep and a cycle; the cycle also fails as too deep. Last, the script reports
    // the type of an unregistered module.
    start(app("const attempt = f => { try { f(); Probe.report('no exception'); } catch (e) { Probe.report(e.message); } };\n"
              "attempt(() => Probe.nothing(1));\n"
              "attempt(() => Probe.add(1));\n"
              "attempt(() => Probe.add(1, 2, 3));\n"
              "attempt(() => Probe.fail());\n"
              "attempt(() => Probe.add('one', 2));\n"
              "let deep = []; for (let i = 0; i < 200; ++i) deep = [deep];\n"
              "attempt(() => Probe.report(deep));\n"
              "const cycle = {}; cycle.self = cycle;\n"
              "attempt(() => Probe.report(cycle));\n"
              "Probe.report(typeof NativeModules.Missing);"));
    ASSERT_TRUE(waitForReports(8));
    const auto reports = journal().reportsCopy();
    ASSERT_EQ(reports.size(), 8u);
    // All seven attempts must throw with a message that names Probe.
    for (int i = 0; i < 7; ++i) {
        const std::string message = reports[i].get<std::string>();
        EXPECT_THAT(message, HasSubstr("Probe.")) << i;
        EXPECT_NE(message, "no exception");
    }
    EXPECT_THAT(reports[0].get<std::string>(), HasSubstr("Probe.nothing"));
    EXPECT_THAT(reports[1].get<std::string>(), HasSubstr("Probe.add"));
    EXPECT_THAT(reports[3].get<std::string>(), HasSubstr("native failure"));
    EXPECT_THAT(reports[5].get<std::string>(), HasSubstr("deeper than 128"));
    EXPECT_THAT(reports[6].get<std::string>(), HasSubstr("deeper than 128"));
    EXPECT_EQ(reports[7], "undefined");
    // The count also shows that the call with a wrong argument type never reached add.
    EXPECT_EQ(journal().addCalls, 0); // the wrong counts never reached native code
}

TEST_F(ModuleTest, WhatAnExportThrowsStopsAtTheBoundaryAsAScriptException)
{
    // Out of memory, and a throw of no exception class: neither unwinds into JavaScriptCore.
    start(app("for (const f of [() => Probe.exhaust(), () => Probe.failOddly()]) {\n"
              "  try { f(); Probe.report('no exception'); } catch (e) { Probe.report(e instanceof Error ? e.message : 'not an Error'); }\n"
              "}\n"
              "Probe.report('went on');"));
    ASSERT_TRUE(waitForReports(3));
    // std exceptions become "Module.method: what()", and other throws get a fixed text. The script
    // carries on to 'went on'.
    EXPECT_EQ(journal().reportsCopy(), (std::vector<foundation::Value>{"Probe.exhaust: std::bad_alloc",
                                                                       "Probe.failOddly: an exception of unknown type",
                                                                       "went on"}));
    // Both throws became script exceptions, not host errors.
    EXPECT_TRUE(m_log.lines(foundation::Log::Channel::hostError).empty());
}

TEST_F(ModuleTest, UncaughtErrorsAndMissingBundlesAreLoggedAndTheHostGoesOn)
{
    start("// line 1\n"
          "AppRegistry.registerComponent('App', () => () => NativeModules.Probe.report('ran'));\n"
          "throw new Error('bundle broke');\n");
    ASSERT_TRUE(waitForReports(1)); // the part before the throw still registered the component
    const std::string bundle = writeBundle("");
    const auto errors = m_log.lines(foundation::Log::Channel::hostError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("bundle broke"));
    EXPECT_THAT(errors[0], HasSubstr(".js:3)"));

    // An unregistered component, no bundle, an unreadable bundle.
    auto other = host::RootView::make(m_host, "Elsewhere");
    auto none = host::Host::make(std::nullopt);
    auto missing = host::Host::make("file:///nonexistent/main.jsbundle");
    // The helper polls the host-error log on the main loop until a line contains the text, for at
    // most five seconds.
    const auto logged = [&](const std::string& text) {
        return waitFor([&] {
            for (const auto& line : m_log.lines(foundation::Log::Channel::hostError))
                if (line.find(text) != std::string::npos)
                    return true;
            return false;
        });
    };
    EXPECT_TRUE(logged("Application Elsewhere has not been registered"));
    EXPECT_TRUE(logged("No script bundle URL"));
    EXPECT_TRUE(logged("Cannot load the script bundle file:///nonexistent/main.jsbundle"));

    // The host still runs scripts.
    m_host->evaluateScript("NativeModules.Probe.report('still here')", "later.js");
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(journal().reportsCopy()[1], "still here");
}

TEST_F(ModuleTest, EventListenersAndTheirHooks)
{
    // a and b both listen for tick; b removes itself after its first event. Adding 'boom' throws
    // because Ticker does not support it. removeA is made global so the test can call it later.
    start(app("const emitter = new NativeEventEmitter(NativeModules.Ticker);\n"
              "const a = emitter.addListener('tick', body => Probe.report({a: body}));\n"
              "const b = emitter.addListener('tick', body => { Probe.report({b: body}); b.remove(); });\n"
              "try { emitter.addListener('boom', () => {}); } catch (e) { Probe.report(e.message); }\n"
              "globalThis.removeA = () => a.remove();"));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_THAT(journal().reportsCopy()[0].get<std::string>(), HasSubstr("boom is not a supported event of Ticker"));
    // Two listeners are added, yet the start hook runs only once.
    ASSERT_TRUE(waitFor([] { return journal().startObserving == 1; }));

    auto ticker = std::dynamic_pointer_cast<TickerModule>(m_host->moduleForName("Ticker"));
    ASSERT_TRUE(ticker);
    ticker->sendEvent("tick", "bare text");
    ticker->sendEvent("tick", foundation::Value{{"n", 1}});
    // An unsupported event is logged as a host error and not delivered.
    ticker->sendEvent("nope", 1);
    ASSERT_TRUE(waitForReports(4));
    // settle lets any stray delivery show up before the size check.
    settle();
    auto reports = journal().reportsCopy();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[1], (foundation::Value{{"a", "bare text"}}));
    EXPECT_EQ(reports[2], (foundation::Value{{"b", "bare text"}}));
    // The second tick reaches only a, because b removed itself.
    EXPECT_EQ(reports[3], (foundation::Value{{"a", {{"n", 1}}}}));
    EXPECT_TRUE(m_log.contains("Event nope is not a supported event of Ticker", foundation::Log::Channel::hostError));

    EXPECT_EQ(journal().stopObserving, 0); // one listener is left
    m_host->evaluateScript("removeA()", "remove.js");
    ASSERT_TRUE(waitFor([] { return journal().stopObserving == 1; }));
    EXPECT_EQ(journal().startObserving, 1);
    // Removing the last listener brings the count to 0 and calls stopObserving.
    EXPECT_EQ(ticker->listenerCount(), 0u);
    std::lock_guard lock(journal().mutex);
    EXPECT_EQ(journal().threads, std::vector<std::string>{"start:other"}); // the module's queue
}

TEST_F(ModuleTest, EventsAfterTheHostHasGoneAreDropped)
{
    start(app(""));
    auto ticker = std::dynamic_pointer_cast<TickerModule>(m_host->moduleForName("Ticker"));
    // The module outlives its host here, so sending afterwards finds no host and logs the drop.
    m_root.reset();
    m_host.reset();
    ticker->sendEvent("tick", 1);
    EXPECT_TRUE(m_log.contains("Event tick dropped: no host", foundation::Log::Channel::hostError));
}

} // namespace

namespace {

TEST_F(ModuleTest, ModulesInStaticLibrariesRegisterBeforeMain)
{
    // NativeModules.Linked must already be registered when this host builds its modules for the
    // report to be 'linked'.
    start(app("Probe.report(NativeModules.Linked.answer());"));
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(journal().reportsCopy()[0], "linked");
}

} // namespace
