/*
 * Checks how BeanContainer, a shared singleton, keeps beans per type key. A single bean sits
 * weakly in the holder table. A second live bean moves the key to the proxys table as a BeanProxy.
 * The proxy forwards each message to its slots in registration order. It skips dead beans and
 * beans whose respondsToSelector refuses, and it answers with the last result. RecordingRouter
 * beans log every call into one shared list, so the tests can read the order of delivery across
 * beans.
 */
#include "App/BeanContainer.h"
#include "App/Router.h"
#include "Platform/UI/Controllers/ViewController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Calls = std::shared_ptr<std::vector<std::string>>;

// A Router bean that writes "<name>.<selector>" for every member it is sent.
class RecordingRouter : public Router {
public:
    RecordingRouter(std::string name, Calls calls) : m_name(std::move(name)), m_calls(std::move(calls)) {}

    // Names placed in m_refused make the bean decline a selector, which lets a test see the proxy
    // pass over it.
    bool respondsToSelector(std::string_view selector) const override { return !m_refused.contains(std::string(selector)); }

    void presentViewController(ViewControllerRef, bool, std::function<void()> completion) override
    {
        // The completion is run so a test can count how many beans actually got the message.
        note(kPresent);
        if (completion)
            completion();
    }
    void dismissViewControllerAnimated(bool, std::function<void()>) override { note(kDismiss); }
    void pushViewController(ViewControllerRef, bool) override { note(kPush); }
    ViewControllerRef popViewControllerAnimated(bool) override
    {
        note(kPop);
        // Returns this bean's own m_top, so a test can tell which bean's answer the proxy passed
        // back.
        return m_top;
    }
    // The comma operator records the call first and then returns an empty list.
    ViewControllers popToViewController(const ViewControllerRef&, bool) override { return note(kPopTo), ViewControllers{}; }
    ViewControllers popToRootViewControllerAnimated(bool) override { return note(kPopToRoot), ViewControllers{}; }
    void setViewControllers(ViewControllers, bool) override { note(kSetViewControllersAnimated); }
    ViewControllerRef topViewController() const override { return m_top; }
    ViewControllerRef visibleViewController() const override { return m_top; }
    ViewControllers viewControllers() const override { return m_top ? ViewControllers{m_top} : ViewControllers{}; }
    void setViewControllers(ViewControllers) override { note(kSetViewControllers); }

    ViewControllerRef m_top;
    std::set<std::string> m_refused;

private:
    // Appends to the list shared by every bean of the fixture, so entries from different beans
    // stay interleaved in true call order.
    void note(const char* selector) { m_calls->push_back(m_name + "." + selector); }
    std::string m_name;
    Calls m_calls;
};

class BeanContainerTest : public ::testing::Test {
protected:
    // Clearing the Router key both before and after each test keeps beans from leaking between
    // tests through the shared singleton.
    BeanContainerTest() { registry().removeAllBeans<Router>(); }
    ~BeanContainerTest() override { registry().removeAllBeans<Router>(); }

    static BeanContainer& registry() { return BeanContainer::sharedInstance(); }
    std::shared_ptr<RecordingRouter> bean(const std::string& name)
    {
        return std::make_shared<RecordingRouter>(name, m_calls);
    }
    // Returns nullptr when the Router key is not in the proxys table. This is how the tests tell a
    // plain bean from a proxy.
    static std::shared_ptr<BeanProxy> routerProxy()
    {
        const auto it = registry().proxys().find(beanKey<Router>());
        return it == registry().proxys().end() ? nullptr : it->second;
    }
    static bool inHolder() { return registry().holder().contains(beanKey<Router>()); }
    void present()
    {
        // Does nothing when no bean is registered. It goes through getBean, so a proxy is used
        // whenever one exists.
        if (auto router = registry().getBean<Router>())
            router->presentViewController(ui::ViewController::make(), true, {});
    }

    // A single shared_ptr handed to every bean made by bean(), so they all log into the same
    // vector.
    Calls m_calls = std::make_shared<std::vector<std::string>>();
};

} // namespace

TEST_F(BeanContainerTest, OneBeanIsFoundItselfAndIsNotKeptAlive)
{
    EXPECT_EQ(registry().getBean<Router>(), nullptr) << "a key never registered";
    auto a = bean("A");
    registry().setBean<Router>(a);
    EXPECT_EQ(registry().getBean<Router>(), a);
    EXPECT_TRUE(inHolder());
    EXPECT_EQ(routerProxy(), nullptr);

    registry().setBean<Router>(std::shared_ptr<Router>()); // a missing bean changes nothing
    EXPECT_EQ(registry().getBean<Router>(), a);

    a.reset();
    // Dropping the last outside owner makes the lookup return nullptr.
    EXPECT_EQ(registry().getBean<Router>(), nullptr) << "the registry holds beans weakly";
}

TEST_F(BeanContainerTest, SecondLiveBeanFormsAProxyThatDeliversInRegistrationOrder)
{
    auto a = bean("A");
    auto b = bean("B");
    registry().setBean<Router>(a);
    registry().setBean<Router>(b);

    auto router = registry().getBean<Router>();
    ASSERT_NE(router, nullptr);
    EXPECT_NE(router, a);
    EXPECT_NE(router, b);
    EXPECT_FALSE(inHolder()) << "a key is in one table only";
    ASSERT_NE(routerProxy(), nullptr);
    EXPECT_EQ(routerProxy()->count(), 2);

    int completions = 0;
    // Each recorded call ends with the "present" and "push" names from Router's selector
    // constants, prefixed by the bean's name.
    router->presentViewController(ui::ViewController::make(), true, [&] { ++completions; });
    router->pushViewController(ui::ViewController::make(), false);
    EXPECT_THAT(*m_calls, ElementsAre("A." + std::string(Router::kPresent), "B." + std::string(Router::kPresent),
                                      "A." + std::string(Router::kPush), "B." + std::string(Router::kPush)));
    EXPECT_EQ(completions, 2) << "each bean gets the message with its arguments";
}

TEST_F(BeanContainerTest, BeanRegisteredAfterTheFirstHasGoneTakesItsPlace)
{
    auto a = bean("A");
    registry().setBean<Router>(a);
    a.reset();
    auto b = bean("B");
    // A's slot is dead when B arrives, so B replaces it instead of forming a proxy with it.
    registry().setBean<Router>(b);
    EXPECT_EQ(registry().getBean<Router>(), b) << "B itself, not a proxy";
    EXPECT_EQ(routerProxy(), nullptr);
}

TEST_F(BeanContainerTest, ProxyOutlivesItsBeansAndKeepsEmptySlots)
{
    auto a = bean("A");
    auto b = bean("B");
    registry().setBean<Router>(a);
    registry().setBean<Router>(b);
    a.reset();

    // Slots hold A (now dead) and B. The proxy skips the dead slot and delivers only to B.
    present(); // the first slot is empty: B still gets it
    EXPECT_THAT(*m_calls, ElementsAre("B." + std::string(Router::kPresent)));

    b.reset();
    m_calls->clear();
    ASSERT_NE(registry().getBean<Router>(), nullptr) << "the proxy, although none of its beans lives";
    present();
    EXPECT_THAT(*m_calls, IsEmpty()) << "a message no bean takes is dropped";
    EXPECT_EQ(registry().getBean<Router>()->topViewController(), nullptr) << "and answers the zero value";

    auto c = bean("C");
    registry().setBean<Router>(c);
    // Trace: slots A and B are both dead, and setBean appends C without pruning. The count goes
    // from 2 to 3.
    EXPECT_EQ(routerProxy()->count(), 3) << "C is appended after the two empty slots";
    present();
    EXPECT_THAT(*m_calls, ElementsAre("C." + std::string(Router::kPresent)));
}

TEST_F(BeanContainerTest, ProxySkipsBeansThatDoNotRespondAndAnswersWithTheLastResult)
{
    auto a = bean("A");
    auto b = bean("B");
    auto c = bean("C");
    a->m_top = ui::ViewController::make();
    b->m_top = ui::ViewController::make();
    c->m_top = ui::ViewController::make();
    c->m_refused = {Router::kPop, Router::kPresent};
    for (const auto& each : {a, b, c})
        registry().setBean<Router>(each);

    auto router = registry().getBean<Router>();
    // Trace for the pop: A answers, then B answers, and C refuses the pop selector. The last
    // result is therefore B's m_top.
    EXPECT_EQ(router->popViewControllerAnimated(true), b->m_top) << "C does not take it: B was the last called";
    EXPECT_EQ(router->topViewController(), c->m_top) << "C takes this one and answers last";
    m_calls->clear();
    present();
    // C refuses the present selector too, so only A and B record it.
    EXPECT_THAT(*m_calls, ElementsAre("A." + std::string(Router::kPresent), "B." + std::string(Router::kPresent)));
}

TEST_F(BeanContainerTest, SameBeanTwiceGetsEveryMessageTwice)
{
    auto a = bean("A");
    registry().setBean<Router>(a);
    // Registering the same pointer again adds a second slot. No duplicate check is made.
    registry().setBean<Router>(a);
    ASSERT_NE(routerProxy(), nullptr);
    EXPECT_EQ(routerProxy()->count(), 2);
    present();
    EXPECT_THAT(*m_calls, ElementsAre("A." + std::string(Router::kPresent), "A." + std::string(Router::kPresent)));
}

TEST_F(BeanContainerTest, RemovalCompactsTheProxyAndDropsItWhenNoSlotRemains)
{
    auto a = bean("A");
    auto b = bean("B");
    auto c = bean("C");
    auto stranger = bean("S");
    registry().setBean<Router>(a);
    registry().setBean<Router>(b);
    registry().setBean<Router>(c);
    b.reset();
    // The slots are A, a dead B and C. The dead slot is still counted.
    ASSERT_EQ(routerProxy()->count(), 3);

    // Removing a bean that was never registered still compacts the proxy. Dead B goes, and the
    // count drops from 3 to 2.
    registry().removeBean<Router>(stranger);
    EXPECT_EQ(routerProxy()->count(), 2) << "nothing removed, but the empty slot is compacted away";

    // Removing A leaves only C. C stays wrapped in the proxy, so getBean no longer returns C
    // itself.
    registry().removeBean<Router>(a);
    ASSERT_NE(routerProxy(), nullptr) << "a proxy left with one bean stays a proxy";
    EXPECT_EQ(routerProxy()->count(), 1);
    EXPECT_NE(registry().getBean<Router>(), c);
    present();
    EXPECT_THAT(*m_calls, ElementsAre("C." + std::string(Router::kPresent)));

    c.reset();
    // C is now dead, so compaction empties the last slot. With no slot left, the key disappears
    // from the proxys table.
    registry().removeBean<Router>(stranger);
    EXPECT_EQ(routerProxy(), nullptr) << "no slot left: the proxy is dropped";
    EXPECT_EQ(registry().getBean<Router>(), nullptr);
}

TEST_F(BeanContainerTest, RemovingSingleAndAllBeans)
{
    auto a = bean("A");
    auto b = bean("B");
    // Removing from a key that has no entry is a no-op.
    registry().removeBean<Router>(a); // no entry: nothing happens
    registry().setBean<Router>(a);
    // Removal compares the bean itself, so a different live bean leaves A in place.
    registry().removeBean<Router>(b);
    EXPECT_EQ(registry().getBean<Router>(), a) << "another bean does not remove A";
    registry().removeBean<Router>(a);
    EXPECT_EQ(registry().getBean<Router>(), nullptr);

    registry().setBean<Router>(a);
    registry().setBean<Router>(b);
    // A and B formed a proxy. removeAllBeans clears the key from both tables.
    registry().removeAllBeans<Router>();
    EXPECT_EQ(registry().getBean<Router>(), nullptr);
    EXPECT_FALSE(inHolder());
    EXPECT_EQ(routerProxy(), nullptr);
}
