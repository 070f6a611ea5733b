/*
 * Holds the one registry and the type-erased steps behind its template members. They work over two
 * maps keyed by protocol: m_holder keeps single beans weakly and m_proxys owns the proxies.
 * _setBean moves a key from the first map to the second when a second live bean arrives, and
 * _removeBean can drop the key from either map.
 */
#include "App/BeanContainer.h"

#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"

BeanContainer& BeanContainer::sharedInstance()
{
    static dispatch::Once once;
    static BeanContainer* instance = nullptr;
    once.call([] { instance = new BeanContainer(); }); // lives until the process ends
    return *instance;
}

void BeanContainer::_setBean(BeanKey key, std::shared_ptr<void> bean, std::shared_ptr<BeanProxy> (*makeProxy)())
{
    DISPATCH_ASSERT_MAIN();
    if (!bean)
        return;
    // With a live single bean and a new one, say A then B, a proxy with slots A, B replaces the
    // holder entry, so the key ends up in exactly one map.
    if (auto live = _liveBean(key)) {
        auto proxy = makeProxy();
        proxy->appendBean(live);
        proxy->appendBean(bean);
        m_holder.erase(key);
        m_proxys[key] = std::move(proxy);
    } else if (auto proxy = _proxy(key)) {
        proxy->appendBean(bean);
    } else {
        m_holder[key] = bean; // also takes the place of a bean that has gone
    }
}

std::shared_ptr<void> BeanContainer::_liveBean(BeanKey key) const
{
    DISPATCH_ASSERT_MAIN();
    const auto it = m_holder.find(key);
    // An expired entry reads as no bean, but this const lookup leaves it in the map.
    return it == m_holder.end() ? nullptr : it->second.lock();
}

std::shared_ptr<BeanProxy> BeanContainer::_proxy(BeanKey key) const
{
    DISPATCH_ASSERT_MAIN();
    const auto it = m_proxys.find(key);
    return it == m_proxys.end() ? nullptr : it->second;
}

void BeanContainer::_removeBean(BeanKey key, const void* bean)
{
    DISPATCH_ASSERT_MAIN();
    // Bean identity is compared by the address of its protocol part, so removing a different bean
    // leaves the holder entry in place.
    if (auto live = _liveBean(key); live && live.get() == bean)
        m_holder.erase(key);
    if (auto proxy = _proxy(key)) {
        proxy->removeBean(bean);
        // removeBean has just dropped every expired slot, so the proxy goes only when no live bean
        // is left in it.
        if (proxy->count() == 0)
            m_proxys.erase(key);
    }
}

void BeanContainer::_removeAllBeans(BeanKey key)
{
    DISPATCH_ASSERT_MAIN();
    // Erasing an absent key is a no-op, so this is safe for a protocol that was never registered.
    m_holder.erase(key);
    m_proxys.erase(key);
}
