/*
 * Tests observe::Property, whose observers are tied to an owner and get the current value at once
 * (unless skipFirst) and then every set, equal values included. With deliverOnMain, a value set on
 * the main thread with nothing waiting for that observer is delivered at once; otherwise it is
 * queued on RunLoop::main() and runs when the loop is drained or run. An observer stops when its
 * owner is freed or its handle is cancelled. Queued values for a freed owner are dropped, even
 * after the property itself is gone.
 */
#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Observe/Property.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using dispatch::RunLoop;
using observe::Options;
using observe::Property;

namespace {

// Both vectors grow together for main-thread observers, so onMain[i] tells where seen[i] was
// delivered.
struct Owner {
    std::vector<int> seen;
    std::vector<bool> onMain;
};

// Runs the work queued on the main run loop, which is where deliverOnMain values set off the main
// thread wait.
void drainMain() { RunLoop::main().drain(); }

} // namespace

TEST(Property, DeliversTheCurrentValueThenEverySetIncludingEqualValues)
{
    Property<int> property(7);
    auto owner = std::make_shared<Owner>();
    // The observer is called here with the current value 7, before any set.
    property.observe(owner, [](Owner& self, const int& value) { self.seen.push_back(value); });
    EXPECT_EQ(owner->seen, (std::vector<int>{7}));
    // Setting an equal value still notifies, so 7 appears twice in seen.
    property.set(7);
    property.set(8);
    property.set(8);
    EXPECT_EQ(owner->seen, (std::vector<int>{7, 7, 8, 8}));
    EXPECT_EQ(property.get(), 8);
}

TEST(Property, SkipFirstStartsWithTheNextSet)
{
    // Default construction holds nullopt; skipFirst suppresses that initial delivery, but the
    // explicit set of nullopt below is delivered.
    Property<std::optional<std::string>> property;
    auto owner = std::make_shared<Owner>();
    std::vector<std::optional<std::string>> seen;
    property.observe(owner, [&](const std::optional<std::string>& value) { seen.push_back(value); },
                     Options{.skipFirst = true});
    EXPECT_TRUE(seen.empty());
    property.set(std::nullopt);
    property.set("a");
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, "a"}));
}

TEST(Property, ObserversEndWithTheirOwnerAndWhenCancelled)
{
    Property<int> property;
    auto gone = std::make_shared<Owner>();
    auto kept = std::make_shared<Owner>();
    int goneCalls = 0;
    // A callback without parameters is still bound to its owner's lifetime.
    property.observe(gone, [&goneCalls] { ++goneCalls; });
    auto cancelled = property.observe(kept, [](Owner& self, const int& value) { self.seen.push_back(-value); });
    property.observe(kept, [](Owner& self, const int& value) { self.seen.push_back(value); });
    EXPECT_EQ(property.observerCount(), 3u);

    // After this reset the owner is gone, so its observer must not run for set(1).
    gone.reset();
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    property.set(1);
    EXPECT_EQ(goneCalls, 1); // the first value only
    // Both kept observers got the initial 0 (negated 0 is 0), but only the uncancelled one got 1.
    EXPECT_EQ(kept->seen, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(property.observerCount(), 1u);
}

TEST(Property, AnObserverOfAnOwnerAlreadyGoneIsNeverCalled)
{
    Property<int> property;
    std::weak_ptr<Owner> none;
    bool called = false;
    // An already empty weak_ptr yields an inactive handle, and even the initial value is not
    // delivered.
    auto handle = property.observe(none, [&called] { called = true; });
    property.set(1);
    EXPECT_FALSE(called);
    EXPECT_FALSE(handle.isActive());
}

TEST(Property, MainDeliveryIsImmediateOnTheMainThreadAndQueuedInOrderFromOthers)
{
    Property<int> property;
    auto owner = std::make_shared<Owner>();
    property.observe(owner,
                     [](Owner& self, const int& value) {
                         self.seen.push_back(value);
                         self.onMain.push_back(RunLoop::isMainThread());
                     },
                     Options{.deliverOnMain = true});
    property.set(1); // on the main thread, nothing waiting: at once
    EXPECT_EQ(owner->seen, (std::vector<int>{0, 1}));

    // Sets from another thread are queued, so seen keeps only its two main-thread entries until
    // drained.
    std::thread([&] { property.set(2); property.set(3); }).join();
    EXPECT_EQ(owner->seen.size(), 2u);
    property.set(4); // values of this observer are waiting: queued behind them
    EXPECT_EQ(owner->seen.size(), 2u);
    drainMain();
    EXPECT_EQ(owner->seen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(owner->onMain, std::vector<bool>(5, true));

    property.set(5); // nothing waiting again
    EXPECT_EQ(owner->seen.back(), 5);
}

TEST(Property, MainDeliveryOfAnObserverMadeOffTheMainThreadIsQueued)
{
    Property<int> property(3);
    auto owner = std::make_shared<Owner>();
    std::thread([&] {
        property.observe(owner, [](Owner& self, const int& value) { self.seen.push_back(value); },
                         Options{.deliverOnMain = true});
    }).join();
    EXPECT_TRUE(owner->seen.empty());
    drainMain();
    EXPECT_EQ(owner->seen, (std::vector<int>{3}));
}

TEST(Property, QueuedValuesAreDroppedWhenTheOwnerIsFreed)
{
    // Held by unique_ptr so the property can be destroyed while its queued deliveries still wait.
    auto property = std::make_unique<Property<int>>();
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> watch = owner;
    int calls = 0;
    property->observe(owner, [&calls] { ++calls; }, Options{.skipFirst = true, .deliverOnMain = true});
    std::thread([&] { property->set(1); property->set(2); }).join();
    owner.reset();
    property.reset(); // the queued work outlives the property too
    drainMain();
    EXPECT_EQ(calls, 0);
    // The queued work must not keep the owner alive.
    EXPECT_TRUE(watch.expired());
}

TEST(Property, CallbacksMaySetAndObserveTheSamePropertyAgain)
{
    Property<int> property;
    auto owner = std::make_shared<Owner>();
    auto late = std::make_shared<Owner>();
    // Reentrant use: set(2) inside the value-1 callback delivers 2 before set(1) returns, and
    // observing late during the value-2 callback gives late the current value 2 once; the empty
    // check stops re-registering.
    property.observe(owner, [&](Owner& self, const int& value) {
        self.seen.push_back(value);
        if (value == 1)
            property.set(2);
        if (value == 2 && late->seen.empty())
            property.observe(late, [](Owner& other, const int& v) { other.seen.push_back(v); });
    });
    property.set(1);
    EXPECT_EQ(owner->seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(late->seen, (std::vector<int>{2}));
    EXPECT_EQ(property.get(), 2);
}

TEST(Property, ConcurrentSetsReachAMainObserverInEachThreadsOrder)
{
    constexpr int perThread = 500;
    Property<int> property(-1);
    auto owner = std::make_shared<Owner>();
    property.observe(owner, [](Owner& self, const int& value) { self.seen.push_back(value); },
                     Options{.skipFirst = true, .deliverOnMain = true});
    std::atomic<int> syncCalls{0};
    // A synchronous observer runs on the setting threads, hence the atomic counter.
    property.observe(owner, [&syncCalls] { ++syncCalls; }, Options{.skipFirst = true});

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&property, t] {
            for (int i = 0; i < perThread; ++i)
                property.set(t * perThread + i);
        });
    // Pumps the main loop until all 2000 queued values have arrived or 10 seconds pass.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return owner->seen.size() == 4 * perThread; }, 10.0));
    for (auto& thread : threads)
        thread.join();
    drainMain();

    EXPECT_EQ(syncCalls.load(), 4 * perThread);
    std::vector<int> last(4, -1);
    for (int value : owner->seen) {
        // Recovers the setting thread from the value, e.g. 1234 / 500 = 2; each thread's values
        // must arrive strictly increasing.
        const int t = value / perThread;
        EXPECT_GT(value, last[t]);
        last[t] = value;
    }
    EXPECT_EQ(owner->seen.size(), 4u * perThread);
}
