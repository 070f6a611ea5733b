#pragma once

#include "App/BeanProxy.h"

#include <map>
#include <memory>
#include <typeindex>

// A protocol's identity as a registry key.
using BeanKey = std::type_index;
template <typename P>
BeanKey beanKey()
{
    return BeanKey(typeid(P));
}

// The process-wide registry that maps a protocol to the object serving it, without keeping that
// object alive. A second bean registered under a protocol while the first lives turns the entry
// into a multicast proxy (BeanProxyFor<P>, which the registry keeps), delivering every member to
// each live bean in registration order. Main thread only; sharedInstance() is safe from any
// thread.
//
//     BeanContainer::sharedInstance().setBean<Router>(navigationController);
//     if (auto router = BeanContainer::sharedInstance().getBean<Router>()) router->...;
class BeanContainer {
public:
    static BeanContainer& sharedInstance();

    BeanContainer(const BeanContainer&) = delete;
    BeanContainer& operator=(const BeanContainer&) = delete;

    // Registers `bean` under P. A missing bean changes nothing. The same bean twice makes a proxy
    // with two slots for it.
    template <typename P>
    void setBean(const std::shared_ptr<P>& bean)
    {
        _setBean(beanKey<P>(), std::shared_ptr<void>(bean),
                 [] { return std::shared_ptr<BeanProxy>(BeanProxyFor<P>::proxy()); });
    }
    // The bean, the proxy (also when none of its beans is alive), or null.
    template <typename P>
    std::shared_ptr<P> getBean() const
    {
        const BeanKey key = beanKey<P>();
        if (auto bean = _liveBean(key))
            return std::static_pointer_cast<P>(bean);
        if (auto proxy = _proxy(key))
            return std::dynamic_pointer_cast<P>(proxy);
        return nullptr;
    }
    template <typename P>
    void removeBean(const std::shared_ptr<P>& bean)
    {
        _removeBean(beanKey<P>(), static_cast<const void*>(bean.get()));
    }
    template <typename P>
    void removeAllBeans()
    {
        _removeAllBeans(beanKey<P>());
    }

    // Single registrations (beans held weakly) and the keys that have had two live beans at
    // once. A key is in at most one of them.
    const std::map<BeanKey, std::weak_ptr<void>>& holder() const { return m_holder; }
    const std::map<BeanKey, std::shared_ptr<BeanProxy>>& proxys() const { return m_proxys; }

private:
    BeanContainer() = default;

    void _setBean(BeanKey key, std::shared_ptr<void> bean, std::shared_ptr<BeanProxy> (*makeProxy)());
    std::shared_ptr<void> _liveBean(BeanKey key) const;
    std::shared_ptr<BeanProxy> _proxy(BeanKey key) const;
    void _removeBean(BeanKey key, const void* bean);
    void _removeAllBeans(BeanKey key);

    std::map<BeanKey, std::weak_ptr<void>> m_holder;
    std::map<BeanKey, std::shared_ptr<BeanProxy>> m_proxys;
};
