#pragma once

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/EventEmitter.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Invalidating.h"
#include "Platform/Host/Registry.h"
#include "Platform/Host/RootView.h"
#include "Platform/Host/ViewManager.h"
#include "Platform/UI/Views/View.h"
#include "Support/Scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hosttest {

// What the test modules saw, shared between the threads they run on.
struct Journal {
    std::mutex mutex;
    std::vector<foundation::Value> reports;   // Probe.report(value), in order
    std::vector<std::string> threads;         // "<what>:<script|main|other>"
    std::vector<std::thread::id> queueThreads; // threads of Probe's queued exports
    std::atomic<int> addCalls{0};
    host::Resolve pendingResolve;
    std::atomic<int> startObserving{0};
    std::atomic<int> stopObserving{0};
    std::atomic<host::Host*> host{nullptr};

    void reset();
    std::vector<foundation::Value> reportsCopy();
    std::size_t reportCount();
};
Journal& journal();

// Where the calling code runs, against the current host.
std::string threadKind();

// A visible root for a test script: a bundle file of its own and the host's root view.
class HostFixture : public ::testing::Test {
protected:
    HostFixture() { journal().reset(); }
    ~HostFixture() override;

    // Starts a host from `script` (written to a bundle file) and shows `component` in a root view
    // of 320 x 480 points.
    void start(const std::string& script, const std::string& component = "App");
    // Runs the main loop until `done` or five seconds pass.
    static bool waitFor(const std::function<bool()>& done) { return dispatch::RunLoop::main().runUntil(done, 5.0); }
    bool waitForReports(std::size_t count)
    {
        return waitFor([&] { return journal().reportCount() >= count; });
    }
    // Runs everything the host has queued so far through the script thread, the UI-manager queue
    // and the main thread (each hands its work on in order).
    void settle();

    // Writes the test's bundle file (the same path each time) and returns its path.
    std::string writeBundle(const std::string& script);

    testsupport::ScratchFiles m_files;
    foundation::Log::Capture m_log;
    std::shared_ptr<host::Host> m_host;
    std::shared_ptr<host::RootView> m_root;
};

// A component view: records its props and its invalidations.
class TestView : public ui::View, public host::Invalidating {
public:
    static std::shared_ptr<TestView> make() { return View::create<TestView>(); }

    void setCount(unsigned long count) { m_count = count; ++m_sets; }
    void setName(std::optional<std::string> name) { m_name = std::move(name); ++m_sets; }
    void setOptions(foundation::Dictionary options) { m_options = std::move(options); ++m_sets; }
    void setItems(foundation::Value items) { m_items = std::move(items); ++m_sets; }
    void setOnChange(host::DirectEventBlock block) { m_onChange = std::move(block); }
    void invalidate() override { ++m_invalidations; }

    unsigned long m_count{0};
    std::optional<std::string> m_name;
    foundation::Dictionary m_options = foundation::Dictionary::object();
    foundation::Value m_items = foundation::Value::array();
    std::vector<std::optional<foundation::Value>> m_urls; // the custom setter's values
    host::DirectEventBlock m_onChange;
    int m_sets{0};
    int m_invalidations{0};

protected:
    TestView() = default;
};

} // namespace hosttest
