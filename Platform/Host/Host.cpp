/*
 * Public face of the host: each call forwards to HostImpl. make() builds and starts the HostImpl
 * on the main thread, and the destructor shuts it down before the unique pointer frees it.
 */
#include "Platform/Host/Host.h"

#include "Platform/Host/HostImpl.h"
#include "Platform/Host/UIManagerImpl.h"

namespace host {

Host::Host() = default;

std::shared_ptr<Host> Host::make(std::optional<std::string> bundleURL, foundation::Dictionary launchOptions)
{
    DISPATCH_ASSERT_MAIN();
    // The constructor is private, so std::make_shared cannot reach it; plain new is used instead.
    std::shared_ptr<Host> host(new Host());
    host->m_impl = std::make_unique<HostImpl>(std::move(bundleURL), std::move(launchOptions));
    host->m_impl->start();
    return host;
}

Host::~Host()
{
    DISPATCH_ASSERT_MAIN();
    // shutdown() runs while m_impl is still alive, so threads and queues end before its members
    // are destroyed.
    if (m_impl)
        m_impl->shutdown();
}

const std::optional<std::string>& Host::bundleURL() const { return m_impl->bundleURL(); }

void Host::evaluateScript(std::string source, std::string sourceURL)
{
    m_impl->evaluateScript(std::move(source), std::move(sourceURL));
}

void Host::runOnScriptThread(std::function<void()> block) { m_impl->postScript(std::move(block)); }

bool Host::isScriptThread() const { return m_impl->isScriptThread(); }

std::shared_ptr<Module> Host::moduleForName(std::string_view name) const { return m_impl->moduleForName(name); }

std::shared_ptr<UIManager> Host::uiManager() const { return m_impl->uiManager(); }

} // namespace host
