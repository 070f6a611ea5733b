/*
 * Lets test scripts send values back to native code and lets tests wait for them. Scripts call the
 * synchronous "report" method of the "Probe" module, which appends each value to one process-wide
 * Reports list under a mutex and wakes any blocked waiter. ScriptFixture writes the script to a
 * scratch file, starts a host from its file URL, and shows the "Test" component in a 320×480 root
 * view; waitForReports then runs the main loop until enough reports arrive.
 */
#include "AppTestSupport.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Host/Method.h"
#include "Platform/Host/Module.h"
#include "Platform/Host/Registry.h"


namespace apptest {

namespace {

class Probe : public host::Module {
public:
    void report(foundation::Value value) { Reports::shared().add(std::move(value)); }
};

const host::ModuleRegistrar<Probe> registrar{"Probe", {host::sync("report", &Probe::report)}};

} // namespace

Reports& Reports::shared()
{
    static Reports reports;
    return reports;
}

void Reports::add(foundation::Value value)
{
    {
        std::lock_guard lock(m_mutex);
        m_values.push_back(std::move(value));
    }
    // Notifies only after the lock scope closes, so a woken waiter does not block again on the
    // mutex that is still held.
    m_changed.notify_all();
}

std::vector<foundation::Value> Reports::all()
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

void Reports::clear()
{
    std::lock_guard lock(m_mutex);
    m_values.clear();
}

bool Reports::waitBlocking(std::size_t count, double seconds)
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before any wait, so a count already reached returns true at once.
    // It returns false if the time runs out first.
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_values.size() >= count; });
}

ScriptFixture::~ScriptFixture()
{
    // Releases the root view before the host it was made from.
    m_root.reset();
    m_host.reset();
}

void ScriptFixture::start(const std::string& script)
{
    m_host = host::Host::make("file://" + m_files.write("bundle.js", script));
    m_root = host::RootView::make(m_host, "Test");
    m_root->setFrame({0, 0, 320, 480});
}

bool ScriptFixture::waitForReports(std::size_t count)
{
    // Polls the shared count while the main loop runs, rather than blocking the thread, so work
    // queued to that loop can still proceed.
    return dispatch::RunLoop::main().runUntil([&] { return Reports::shared().all().size() >= count; }, 5.0);
}

} // namespace apptest
