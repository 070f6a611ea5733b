#pragma once

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Value.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/RootView.h"
#include "Support/Scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace apptest {

// What test scripts report through NativeModules.Probe.report(value), from the script thread.
class Reports {
public:
    static Reports& shared();
    void add(foundation::Value value);
    std::vector<foundation::Value> all();
    void clear();
    // Waits on the calling thread, without running the main loop, until `count` reports have
    // arrived or `seconds` pass.
    bool waitBlocking(std::size_t count, double seconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<foundation::Value> m_values;
};

// A host running a test script that registers the component "Test", shown in a root view.
class ScriptFixture : public ::testing::Test {
protected:
    ScriptFixture() { Reports::shared().clear(); }
    ~ScriptFixture() override;

    void start(const std::string& script);
    // Runs the main loop until `count` reports have arrived, at most five seconds.
    bool waitForReports(std::size_t count);

    testsupport::ScratchFiles m_files;
    foundation::Log::Capture m_log;
    std::shared_ptr<host::Host> m_host;
    std::shared_ptr<host::RootView> m_root;
};

} // namespace apptest
