/*
 * Ties a root view to its host: build registers it with the host's implementation for the named
 * component and keeps the returned tag, each layout pass forwards that tag, and destruction
 * unregisters it. With a null host each step does only the base view's work.
 */
#include "Platform/Host/RootView.h"

#include "Platform/Host/Host.h"
#include "Platform/Host/HostImpl.h"

namespace host {

RootView::RootView(std::shared_ptr<Host> host, std::string moduleName, foundation::Dictionary initialProperties)
    : m_host(std::move(host)), m_moduleName(std::move(moduleName)), m_initialProperties(std::move(initialProperties))
{
}

std::shared_ptr<RootView> RootView::make(std::shared_ptr<Host> host, std::string moduleName,
                                         foundation::Dictionary initialProperties)
{
    // Creation is allowed only on the main thread, and this asserts it.
    DISPATCH_ASSERT_MAIN();
    return View::create<RootView>(std::move(host), std::move(moduleName), std::move(initialProperties));
}

void RootView::build()
{
    View::build();
    // Without a host m_rootTag stays 0, and the destructor and layoutSubviews skip the host.
    if (m_host)
        m_rootTag = m_host->impl().registerRoot(sharedAs<RootView>(), m_moduleName, m_initialProperties);
}

RootView::~RootView()
{
    if (m_host)
        m_host->impl().unregisterRoot(m_rootTag);
}

void RootView::layoutSubviews()
{
    View::layoutSubviews();
    if (m_host)
        m_host->impl().layoutRoot(m_rootTag);
}

} // namespace host
