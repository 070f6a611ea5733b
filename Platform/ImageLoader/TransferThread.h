#pragma once

#include "Platform/ImageLoader/BodyBuffer.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef void CURLM;

namespace imageloader {

// Runs HTTP(S) transfers, any number at once, on one thread of its own (curl's multi
// interface), so that slow or stalled servers cost neither a thread each nor a place in a queue.
//
// Thread contract: `start` and `wakeUp` from any thread. `abandoned` and `done` are called on the
// transfer thread; `done` exactly once per started transfer, except for those still running when
// the object is destroyed.
class TransferThread {
public:
    struct Options {
        std::string url;
        std::string protocols;         // e.g. "http,https"
        std::string redirectProtocols; // those a redirect may lead to
        long connectTimeoutSeconds{10};
        long lowSpeedTimeoutSeconds{20};
        long totalTimeoutSeconds{60};
        long maxRedirects{5};
        std::size_t maxBytes{64u << 20};
    };
    // Polled while the transfer runs: true gives it up (the connection is closed).
    using Abandoned = std::function<bool()>;
    // The body of a successful transfer; none on failure, an HTTP error status or giving up.
    using Done = std::function<void(std::unique_ptr<BodyBuffer> body)>;

    // Transfers at once, bounding the bodies held; more wait in curl's queue.
    static constexpr long maxConnections = 16;

    TransferThread();
    // Gives up the running transfers (without calling their `done`) and joins the thread.
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    void start(Options options, Abandoned abandoned, Done done);
    // Makes the thread look at its transfers now (after one was abandoned).
    void wakeUp();

    struct Transfer;

private:
    void run();

    std::mutex m_mutex;
    CURLM* m_multi{nullptr};
    bool m_closing{false};
    std::vector<std::unique_ptr<Transfer>> m_incoming;
    std::thread m_thread;
};

} // namespace imageloader
