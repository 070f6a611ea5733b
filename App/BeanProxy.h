#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

// Stands in for every bean of one protocol once a second bean has arrived while the first was
// alive. Its slots hold the beans weakly in registration order; a slot whose bean has gone stays
// in place, empty, until the slots are compacted. Each protocol's proxy type (BeanProxyFor<P>)
// implements the protocol's members by delivering them to the beans (deliver()). Main thread
// only, like the registry.
class BeanProxy {
public:
    virtual ~BeanProxy() = default;
    BeanProxy(const BeanProxy&) = delete;
    BeanProxy& operator=(const BeanProxy&) = delete;

    // The slots, empty ones included; none before the first appendBean.
    const std::optional<std::vector<std::weak_ptr<void>>>& beans() const { return m_beans; }
    void setBeans(std::optional<std::vector<std::weak_ptr<void>>> beans) { m_beans = std::move(beans); }

    // The number of slots, empty ones included.
    long count() const;
    // Adds a slot at the end. `bean` points at the bean's protocol part.
    void appendBean(const std::shared_ptr<void>& bean);
    // Removes the first slot holding `bean`, then drops every empty slot (whether or not one
    // was removed).
    void removeBean(const void* bean);

protected:
    BeanProxy() = default;

    // Calls `call(bean)` for each slot that exists when delivery starts, in order, whose bean is
    // alive and responds to `selector`; each bean is held for its own call. The result is that
    // of the last bean called; with none, the message is dropped and the result is R{}.
    template <typename P, typename R, typename F>
    R deliver(std::string_view selector, F call) const
    {
        if constexpr (std::is_void_v<R>) {
            forEachResponder<P>(selector, call);
        } else {
            R result{};
            forEachResponder<P>(selector, [&](P& bean) { result = call(bean); });
            return result;
        }
    }

private:
    template <typename P, typename F>
    void forEachResponder(std::string_view selector, F&& call) const
    {
        const std::size_t slots = m_beans ? m_beans->size() : 0;
        for (std::size_t i = 0; i < slots && m_beans && i < m_beans->size(); ++i) {
            auto bean = std::static_pointer_cast<P>((*m_beans)[i].lock());
            if (bean && bean->respondsToSelector(selector))
                call(*bean);
        }
    }

    std::optional<std::vector<std::weak_ptr<void>>> m_beans;
};

// The proxy type of protocol P: derives from BeanProxy and P and delivers each member of P.
// Specialised next to each protocol (see Router.h).
template <typename P>
class BeanProxyFor;
