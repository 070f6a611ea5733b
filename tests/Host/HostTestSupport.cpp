/*
 * Implements the test state shared by the host tests and the HostFixture steps. Journal is one
 * process-wide record that test modules fill from any thread under its mutex. threadKind
 * classifies the caller against the main thread and the script thread of the host the fixture last
 * started. The fixture writes a bundle, starts a host with a root view, and settles queued work by
 * passing a marker through each thread in turn.
 */
#include "HostTestSupport.h"


namespace hosttest {

void Journal::reset()
{
    // The atomics are reset along with the vectors. The fixture's constructor calls this, so each
    // test starts with an empty journal.
    std::lock_guard lock(mutex);
    reports.clear();
    threads.clear();
    queueThreads.clear();
    addCalls = 0;
    pendingResolve = nullptr;
    startObserving = 0;
    stopObserving = 0;
}

std::vector<foundation::Value> Journal::reportsCopy()
{
    std::lock_guard lock(mutex);
    // The copy is taken under the lock, so callers can read it while other threads keep appending.
    return reports;
}

std::size_t Journal::reportCount()
{
    std::lock_guard lock(mutex);
    return reports.size();
}

Journal& journal()
{
    // The function-local static is built once on first use, and the language makes that first
    // construction thread-safe.
    static Journal instance;
    return instance;
}

std::string threadKind()
{
    if (dispatch::RunLoop::isMainThread())
        return "main";
    // The fixture's start sets this pointer and its destructor clears it. While it is null, no
    // thread counts as "script".
    host::Host* current = journal().host.load();
    if (current && current->isScriptThread())
        return "script";
    return "other";
}

HostFixture::~HostFixture()
{
    // The root is released before the host. The journal's pointer is then cleared so threadKind
    // stops consulting this host.
    m_root.reset();
    m_host.reset();
    journal().host = nullptr;
}

std::string HostFixture::writeBundle(const std::string& script)
{
    return m_files.write("bundle.js", script);
}

void HostFixture::start(const std::string& script, const std::string& component)
{
    m_host = host::Host::make("file://" + writeBundle(script));
    journal().host = m_host.get();
    m_root = host::RootView::make(m_host, component);
    m_root->setFrame({0, 0, 320, 480});
}

void HostFixture::settle()
{
    // Script thread, then the UI-manager queue, then the main thread: each step queues the next.
    std::atomic<bool> done{false};
    auto ui = m_host->uiManager();
    m_host->runOnScriptThread([&done, queue = ui->queue()] {
        // Each stage posts the next only when it runs the marker, so done turns true after work
        // queued earlier on the script thread, the UI-manager queue and the main loop has had its
        // turn.
        queue->async([&done] { dispatch::RunLoop::main().post([&done] { done = true; }); });
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
}

} // namespace hosttest
