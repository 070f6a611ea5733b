/*
 * Gives player tests a script host whose bundle puts a PlayerView and a plain View under the root,
 * forwards every onPlayStateChange event to a registered native module that appends it to a global
 * list, and lets tests run the main run loop until a condition holds. The list and its mutex are
 * globals because the host, not the test, creates the module instance. The fixture empties the
 * list on construction, and clearPayloads can empty it again during a test. start() has to run
 * before script(), which uses the host without checking it.
 */
#pragma once

// A script host running one bundle that places a "PlayerView" on real mpv, and what the view
// sends to the script: each payload reported back through NativeModules.Payloads.
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Module.h"
#include "Platform/Host/Registry.h"
#include "Platform/Host/RootView.h"
#include "Player/EngineSupport.h"
#include "Player/Views/PlayerView.h"
#include "Support/Scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace viewtest {

// Every access takes this mutex, because report is called by the host and not by the test.
inline std::mutex g_payloadMutex;
inline std::vector<foundation::Value> g_payloads;

class PayloadModule : public host::Module {
public:
    void report(foundation::Value value)
    {
        std::lock_guard lock(g_payloadMutex);
        g_payloads.push_back(std::move(value));
    }
};
// Registers the module as "Payloads" with a synchronous "report:" method, which is what
// NativeModules.Payloads.report in the bundle calls.
inline const host::ModuleRegistrar<PayloadModule> payloadRegistrar{"Payloads", {host::sync("report:", &PayloadModule::report)}};

inline std::vector<foundation::Value> payloads()
{
    std::lock_guard lock(g_payloadMutex);
    // Returns a copy, so callers iterate without holding the lock.
    return g_payloads;
}

class PlayerScriptFixture : public ::testing::Test {
protected:
    PlayerScriptFixture() { std::lock_guard lock(g_payloadMutex); g_payloads.clear(); }
    // The root view is released before the host it was made with.
    ~PlayerScriptFixture() override { m_root.reset(); m_host.reset(); }

    void start(const std::string& props)
    {
        // props is spliced into the source as an object literal merged over the defaults, so it
        // has to be valid JavaScript; tag comes first in setChildren, which is why view() reads
        // index 0.
        const std::string script = "AppRegistry.registerComponent('App', () => (p, rootTag) => {\n"
                                   "  globalThis.plain = UIManager.createView('View', {});\n"
                                   "  globalThis.tag = UIManager.createView('PlayerView', Object.assign({\n"
                                   "    option: {vo: 'null', ao: 'null'},\n"
                                   "    onPlayStateChange: e => NativeModules.Payloads.report(e.nativeEvent)}, "
                                   + props + "));\n"
                                   "  globalThis.rootTag = rootTag;\n"
                                   "  UIManager.setChildren(rootTag, [tag, plain]);\n});\n";
        m_host = host::Host::make("file://" + m_files.write("bundle.js", script));
        m_root = host::RootView::make(m_host, "App");
        m_root->setFrame({0, 0, 320, 480});
        // Waits up to 60 seconds for the bundle to run and the PlayerView to appear; a timeout
        // fails the test.
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return view() != nullptr; }, 60.0));
    }
    std::shared_ptr<PlayerView> view() const
    {
        return m_root && !m_root->subviews().empty() ? std::dynamic_pointer_cast<PlayerView>(m_root->subviews()[0]) : nullptr;
    }
    void script(const std::string& source) { m_host->evaluateScript(source, "step.js"); }
    static bool waitFor(const std::function<bool()>& done, double seconds = 120.0)
    {
        return dispatch::RunLoop::main().runUntil(done, seconds);
    }
    static bool has(int type)
    {
        // A payload without a "type" key counts as -1 and never matches.
        for (const auto& p : payloads())
            if (p.value("type", -1) == type)
                return true;
        return false;
    }
    // The latest progress position received, or -1.
    static double lastPosition()
    {
        // Only type 0 payloads carry a position; each later one overwrites the last, so the most
        // recent wins.
        double last = -1;
        for (const auto& p : payloads())
            if (p.value("type", -1) == 0)
                last = p.at("position").get<double>();
        return last;
    }
    static void clearPayloads()
    {
        std::lock_guard lock(g_payloadMutex);
        g_payloads.clear();
    }
    static std::string fileURL(const std::string& name) { return "file://" + enginetest::fixture(name); }

    foundation::Log::Capture m_log;
    testsupport::ScratchFiles m_files;
    std::shared_ptr<host::Host> m_host;
    std::shared_ptr<host::RootView> m_root;
};

} // namespace viewtest
