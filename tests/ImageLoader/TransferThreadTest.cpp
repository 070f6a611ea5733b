/*
 * Tests how TransferThread schedules HTTP transfers against loopback servers: completion
 * callbacks, timeouts, connection caps, redirects, host name spellings, held bodies and slow DNS
 * lookups. Stalling server responses keep connections busy so the caps can be filled on purpose.
 * Completions gathers each done call so the test thread can wait on them, and eventually polls
 * server counters that nothing signals. testresolver::SlowLookups makes lookups of "slow.*.test"
 * names block, to check that a lookup in progress holds up neither other transfers nor the end.
 */
#include "Support/LoopbackServer.h"
#include "TestResolver.h"

#include "Platform/ImageLoader/TransferThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using imageloader::BodyBuffer;
using imageloader::TransferThread;

namespace {

// The bound for waits on something expected to happen; waits expected to time out pass a
// one-second limit instead.
constexpr auto waitLimit = std::chrono::seconds(60);

TransferThread::Options optionsFor(const std::string& url)
{
    TransferThread::Options options;
    options.url = url;
    // Only http is allowed for the transfer and its redirects, which is why the gopher URL below
    // fails before any connection.
    options.protocols = "http";
    options.redirectProtocols = "http";
    return options;
}

// Options whose timeouts do not end a stall within a test.
TransferThread::Options patientOptionsFor(const std::string& url)
{
    TransferThread::Options options = optionsFor(url);
    // An hour for both timeouts, far beyond waitLimit, so only a give-up or a free place ends
    // these transfers.
    options.lowSpeedTimeoutSeconds = 3600;
    options.totalTimeoutSeconds = 3600;
    return options;
}

// A give-up check that never asks to stop.
const auto never = [] { return false; };

// Polls a condition that nothing signals (the loopback server's counts), up to the wait limit.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    // Checks every 10 ms and returns false once waitLimit has passed without the condition
    // holding.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Every path sends half its body, then nothing.
LoopbackServer::Response stall()
{
    // 1000 bytes with stall set: the server sends 500 of them and then holds the connection open.
    return {200, std::string(1000, 'x'), {}, true};
}

// What the `done` calls saw, for waiting on from the test thread.
struct Completions {
    std::mutex mutex;
    std::condition_variable changed;
    // threads and bodies grow together, one entry per done call, in the order of the calls.
    std::vector<std::thread::id> threads;
    std::vector<bool> bodies; // whether each brought a body

    void add(bool body)
    {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        bodies.push_back(body);
        changed.notify_all();
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = waitLimit)
    {
        std::unique_lock lock(mutex);
        // False when fewer than count calls arrived within limit.
        return changed.wait_for(lock, limit, [&] { return threads.size() >= count; });
    }
};

} // namespace

TEST(TransferThread, DoneRunsOnTheTransferThreadAndMayStartTheNextTransfer)
{
    LoopbackServer server({{"/ok", {200, "body", {}, false}}});
    // A success, and a failure that curl reports before any connection (a refused protocol).
    for (const std::string& url : {server.url("/ok"), std::string("gopher://127.0.0.1/")}) {
        SCOPED_TRACE(url);
        Completions completions;
        {
            // Scoped so the destructor runs before the checks; the transfer started from done must
            // finish before then.
            TransferThread transfers;
            transfers.start(optionsFor(url), never, [&](std::unique_ptr<BodyBuffer> body) {
                completions.add(body != nullptr);
                // Started from within `done`: must neither deadlock nor run on this stack.
                transfers.start(optionsFor(server.url("/ok")), never,
                                [&](std::unique_ptr<BodyBuffer> next) { completions.add(next != nullptr); });
            });
            ASSERT_TRUE(completions.waitFor(2));
        }
        // For "/ok" both transfers bring bodies; for gopher the first gets null and the chained
        // one still gets a body.
        EXPECT_EQ(completions.bodies, (std::vector<bool>{url == server.url("/ok"), true}));
        for (const auto& thread : completions.threads)
            EXPECT_NE(thread, std::this_thread::get_id());
        // Both calls ran on one thread, the transfer thread.
        EXPECT_EQ(completions.threads[0], completions.threads[1]);
    }
}

TEST(TransferThread, TheTimeoutCountsFromTheStartNotFromTheWaitForAPlace)
{
    // An empty route map with a stalling fallback, so every path stalls.
    LoopbackServer server({}, LoopbackServer::Response{200, std::string(1000, 'x'), {}, true});
    // One more than the per-host cap, so the last transfer has to wait for a place.
    const std::size_t count = TransferThread::maxConnectionsPerHost + 1;
    Completions completions;
    TransferThread transfers;
    for (std::size_t i = 0; i < count; ++i) {
        auto options = optionsFor(server.url("/" + std::to_string(i)));
        options.totalTimeoutSeconds = 1;
        transfers.start(std::move(options), [] { return false; },
                        [&](std::unique_ptr<BodyBuffer> body) { completions.add(body != nullptr); });
    }
    ASSERT_TRUE(completions.waitFor(count));
    // The last one waited for a place while the others ran into their timeout; its own second
    // began only then, so it too reached the server.
    EXPECT_EQ(server.requests(), static_cast<int>(count));
    // All end without a body, each through its own one-second timeout.
    EXPECT_EQ(completions.bodies, std::vector<bool>(count, false));
}

TEST(TransferThread, ASlowLookupHoldsUpNeitherOtherTransfersNorTheEnd)
{
    LoopbackServer server({{"/ok", {200, "body", {}, false}}});
    const std::string slowURL = "http://slow.test:" + std::to_string(server.port()) + "/ok";
    // Declared before transfers, so it is destroyed after them and then releases any lookup still
    // blocked.
    testresolver::SlowLookups lookups;
    auto transfers = std::make_unique<TransferThread>();
    Completions completions;
    std::vector<int> blockedAtDone; // lookups still blocked as each transfer ended
    // The lock is scoped because completions.add takes the same mutex.
    const auto record = [&](std::unique_ptr<BodyBuffer> body) {
        {
            std::lock_guard lock(completions.mutex);
            blockedAtDone.push_back(lookups.blocked());
        }
        completions.add(body != nullptr);
    };

    // One lookup outlasts the connect timeout, another is given up.
    auto timingOut = optionsFor(slowURL);
    // The blocked lookup outlasts this one-second connect timeout, so this transfer is expected to
    // end by timing out.
    timingOut.connectTimeoutSeconds = 1;
    transfers->start(std::move(timingOut), never, record);
    std::atomic<bool> giveUp{false};
    // This one ends only through the give-up check, once giveUp is set and wakeUp is called.
    transfers->start(optionsFor(slowURL), [&] { return giveUp.load(); }, record);
    ASSERT_TRUE(lookups.waitUntilBlocked(2));
    giveUp = true;
    transfers->wakeUp();
    ASSERT_TRUE(completions.waitFor(2));
    transfers->start(optionsFor(server.url("/ok")), never, record);
    ASSERT_TRUE(completions.waitFor(3));
    EXPECT_EQ(completions.bodies, (std::vector<bool>{false, false, true}));
    // Each of the three ended while both slow lookups were still blocked, so none of them waited
    // for a lookup to return.
    EXPECT_EQ(blockedAtDone, (std::vector<int>{2, 2, 2}));

    // The end does not wait for a lookup in progress either.
    transfers->start(optionsFor(slowURL), never, record);
    ASSERT_TRUE(lookups.waitUntilBlocked(3));
    transfers.reset();
    // Destruction returned while the third lookup was still blocked; lookups' destructor frees all
    // three at the end of scope.
    EXPECT_EQ(lookups.blocked(), 3);
}

TEST(TransferThread, ATransferCountsAgainstTheServerARedirectLeadsTo)
{
    // Serves /ok and stalls every other path.
    LoopbackServer stalled({{"/ok", {200, "body", {}, false}}}, stall());
    // Serves /ok and redirects every other path to the stalled server's "/stall".
    LoopbackServer origin({{"/ok", {200, "body", {}, false}}}, LoopbackServer::Response{302, "", stalled.url("/stall")});
    // Redirects /ok to the stalled server's /ok, which answers at once once it gets a place there.
    LoopbackServer other({{"/ok", {302, "", stalled.url("/ok")}}});
    // Redirects "/loop" to itself with no end.
    LoopbackServer looping({{"/loop", {302, "", "/loop"}}});
    TransferThread transfers;
    const int perServer = static_cast<int>(TransferThread::maxConnectionsPerHost);

    // A full set of transfers from the origin, all sent on to the stalled server.
    std::atomic<bool> giveUpFirst{false};
    // Each of these is redirected to the stalled server and stalls there. Only the first can be
    // given up, once giveUpFirst is set.
    for (int i = 0; i < perServer; ++i)
        transfers.start(patientOptionsFor(origin.url("/" + std::to_string(i))),
                        [&, i] { return i == 0 && giveUpFirst.load(); }, [](std::unique_ptr<BodyBuffer>) {});
    Completions completions;
    // The origin has room again: its own image comes.
    transfers.start(patientOptionsFor(origin.url("/ok")), never,
                    [&](std::unique_ptr<BodyBuffer> body) { completions.add(body != nullptr); });
    // origin's own /ok completes while its earlier transfers stall elsewhere, so they count
    // against the server they were redirected to.
    ASSERT_TRUE(completions.waitFor(1));
    EXPECT_EQ(completions.bodies, std::vector<bool>{true});

    ASSERT_TRUE(eventually([&] { return stalled.stalling() == perServer; }));
    // A redirect to the full server waits there, until one of its transfers ends.
    std::atomic<bool> gaveUpAtDone{false};
    transfers.start(patientOptionsFor(other.url("/ok")), never, [&](std::unique_ptr<BodyBuffer> body) {
        gaveUpAtDone = giveUpFirst.load();
        completions.add(body != nullptr);
    });
    // Still unfinished after a second, held by the full stalled server.
    EXPECT_FALSE(completions.waitFor(2, std::chrono::seconds(1)));
    giveUpFirst = true;
    transfers.wakeUp();
    ASSERT_TRUE(completions.waitFor(2));
    // It finished only after the first transfer was given up and freed a place.
    EXPECT_TRUE(gaveUpAtDone);
    EXPECT_EQ(completions.bodies, (std::vector<bool>{true, true}));

    // Redirects end at the limit.
    transfers.start(optionsFor(looping.url("/loop")), never,
                    [&](std::unique_ptr<BodyBuffer> body) { completions.add(body != nullptr); });
    ASSERT_TRUE(completions.waitFor(3));
    EXPECT_FALSE(completions.bodies[2]);
    // The first request plus each followed redirect: maxRedirects + 1 requests before the transfer
    // fails.
    EXPECT_EQ(looping.requests(), static_cast<int>(optionsFor("").maxRedirects) + 1);
}

TEST(TransferThread, OneServerIsOneServerHoweverItsNameIsSpelled)
{
    LoopbackServer server({{"/ok", {200, "body", {}, false}}}, stall());
    const std::string port = std::to_string(server.port());
    // Lower case, upper case, and mixed case with a trailing dot; testresolver resolves each of
    // them to 127.0.0.1.
    const std::string spellings[] = {"http://same.test:", "http://SAME.TEST:", "HTTP://Same.Test.:"};
    const int perServer = static_cast<int>(TransferThread::maxConnectionsPerHost);
    TransferThread transfers;
    std::atomic<bool> giveUpFirst{false};
    // i % 3 cycles through the three spellings, so the cap is filled from mixed spellings.
    for (int i = 0; i < perServer; ++i)
        transfers.start(patientOptionsFor(spellings[i % 3] + port + "/" + std::to_string(i)),
                        [&, i] { return i == 0 && giveUpFirst.load(); }, [](std::unique_ptr<BodyBuffer>) {});
    ASSERT_TRUE(eventually([&] { return server.stalling() == perServer; }));

    // One more, spelled yet another way, waits for a place.
    Completions completions;
    std::atomic<bool> gaveUpAtDone{false};
    transfers.start(patientOptionsFor("http://sAmE.tEsT.:" + port + "/ok"), never, [&](std::unique_ptr<BodyBuffer> body) {
        gaveUpAtDone = giveUpFirst.load();
        completions.add(body != nullptr);
    });
    EXPECT_FALSE(completions.waitFor(1, std::chrono::seconds(1)));
    // The extra transfer has not even reached the server.
    EXPECT_EQ(server.requests(), perServer);
    giveUpFirst = true;
    transfers.wakeUp();
    ASSERT_TRUE(completions.waitFor(1));
    EXPECT_TRUE(gaveUpAtDone);
    EXPECT_EQ(completions.bodies, std::vector<bool>{true});
}

TEST(TransferThread, DeliveredBodiesHoldTheirSlotsUntilDestroyed)
{
    // Every path answers "body" at once.
    LoopbackServer server({}, LoopbackServer::Response{200, "body", {}, false});
    std::mutex keptMutex;
    // Kept bodies hold their slots, so the extra 8 transfers cannot start until one is destroyed.
    std::vector<std::unique_ptr<BodyBuffer>> kept; // outlive the transfer thread
    Completions completions;
    TransferThread transfers;
    const std::size_t slots = TransferThread::maxConnections;
    for (std::size_t i = 0; i < slots + 8; ++i)
        transfers.start(optionsFor(server.url("/" + std::to_string(i))), never, [&](std::unique_ptr<BodyBuffer> body) {
            {
                std::lock_guard lock(keptMutex);
                kept.push_back(std::move(body));
            }
            completions.add(true);
        });
    // Exactly slots transfers complete while every body is kept.
    ASSERT_TRUE(completions.waitFor(slots));
    {
        std::lock_guard lock(keptMutex);
        // Destroying one body frees one slot.
        kept.pop_back();
    }
    // One body let go, one more transfer.
    ASSERT_TRUE(completions.waitFor(slots + 1));
    // Only one more starts, not two.
    EXPECT_FALSE(completions.waitFor(slots + 2, std::chrono::seconds(1)));
    EXPECT_EQ(server.requests(), static_cast<int>(slots) + 1);
}

TEST(TransferThread, FullServersNeverKeepAnotherWaiting)
{
    // More stalled servers at their cap than there are slots in all.
    const std::size_t perServer = TransferThread::maxConnectionsPerHost;
    // With, say, 8 slots and 2 per host, this gives 8 / 2 + 1 = 5 servers and 10 transfers for 8
    // slots.
    const std::size_t servers = TransferThread::maxConnections / perServer + 1;
    std::vector<std::unique_ptr<LoopbackServer>> stalled;
    for (std::size_t i = 0; i < servers; ++i)
        stalled.push_back(std::make_unique<LoopbackServer>(std::map<std::string, LoopbackServer::Response>{}, stall()));
    LoopbackServer healthy({{"/ok", {200, "body", {}, false}}});
    TransferThread transfers;
    for (const auto& server : stalled)
        for (std::size_t i = 0; i < perServer; ++i)
            transfers.start(patientOptionsFor(server->url("/" + std::to_string(i))), never, [](std::unique_ptr<BodyBuffer>) {});
    const auto stalling = [&] {
        int count = 0;
        for (const auto& server : stalled)
            count += server->stalling();
        return count;
    };
    // Every slot is held by a stalled transfer, and the rest wait behind full servers.
    ASSERT_TRUE(eventually([&] { return stalling() == static_cast<int>(TransferThread::maxConnections); }));

    Completions completions;
    // Started after all the waiting transfers, yet both are expected to complete.
    for (int i = 0; i < 2; ++i)
        transfers.start(patientOptionsFor(healthy.url("/ok")), never,
                        [&](std::unique_ptr<BodyBuffer> body) { completions.add(body != nullptr); });
    ASSERT_TRUE(completions.waitFor(2));
    EXPECT_EQ(completions.bodies, (std::vector<bool>{true, true}));
    // The full servers' waiting transfers still wait.
    EXPECT_EQ(stalling(), static_cast<int>(TransferThread::maxConnections));
}
