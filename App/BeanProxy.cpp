/*
 * Keeps a proxy's weak slots: the vector is created on the first append, counted with empty slots
 * included, and compacted only on removal.
 */
#include "App/BeanProxy.h"

#include <algorithm>

long BeanProxy::count() const
{
    return m_beans ? static_cast<long>(m_beans->size()) : 0;
}

void BeanProxy::appendBean(const std::shared_ptr<void>& bean)
{
    if (!m_beans)
        m_beans.emplace();
    m_beans->push_back(bean);
}

void BeanProxy::removeBean(const void* bean)
{
    if (!m_beans || m_beans->empty())
        return;
    for (auto it = m_beans->begin(); it != m_beans->end(); ++it) {
        const auto live = it->lock();
        if (live && live.get() == bean) {
            m_beans->erase(it);
            break;
        }
    }
    // This runs even when no slot matched, so any removal call clears expired slots.
    std::erase_if(*m_beans, [](const std::weak_ptr<void>& slot) { return slot.expired(); });
}
