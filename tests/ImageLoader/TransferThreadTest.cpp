#include "Support/LoopbackServer.h"

#include "Platform/ImageLoader/TransferThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using imageloader::BodyBuffer;
using imageloader::TransferThread;

namespace {

constexpr auto waitLimit = std::chrono::seconds(60);

TransferThread::Options optionsFor(const std::string& url)
{
    TransferThread::Options options;
    options.url = url;
    options.protocols = "http";
    options.redirectProtocols = "http";
    return options;
}

// What the `done` calls saw, for waiting on from the test thread.
struct Completions {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> threads;
    std::vector<bool> bodies; // whether each brought a body

    void add(bool body)
    {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        bodies.push_back(body);
        changed.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, waitLimit, [&] { return threads.size() >= count; });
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
            TransferThread transfers;
            const auto never = [] { return false; };
            transfers.start(optionsFor(url), never, [&](std::unique_ptr<BodyBuffer> body) {
                completions.add(body != nullptr);
                // Started from within `done`: must neither deadlock nor run on this stack.
                transfers.start(optionsFor(server.url("/ok")), never,
                                [&](std::unique_ptr<BodyBuffer> next) { completions.add(next != nullptr); });
            });
            ASSERT_TRUE(completions.waitFor(2));
        }
        EXPECT_EQ(completions.bodies, (std::vector<bool>{url == server.url("/ok"), true}));
        for (const auto& thread : completions.threads)
            EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(completions.threads[0], completions.threads[1]);
    }
}

TEST(TransferThread, TheTimeoutCountsFromTheStartNotFromTheWaitForAPlace)
{
    LoopbackServer server({}, LoopbackServer::Response{200, std::string(1000, 'x'), {}, true});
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
    EXPECT_EQ(completions.bodies, std::vector<bool>(count, false));
}
