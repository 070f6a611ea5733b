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

// Runs HTTP(S) transfers on one thread of its own (curl's multi interface), so that slow or
// stalled servers cost no thread each. At most `maxConnectionsPerHost` transfers run at once to
// one server (scheme, host and port) and `maxConnections` in all; the others wait in order, and
// a transfer whose server is at its cap lets the next one to another server pass. The timeouts
// count from the moment a transfer starts, never the time it waited: a stalled server delays
// only the transfers to itself.
//
// Thread contract: `start` and `wakeUp` from any thread. `abandoned` and `done` are called on the
// transfer thread, never under a lock of this object (so `done` may call `start`); `done` exactly
// once per started transfer, except for those still running or waiting when the object is
// destroyed.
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

    // Transfers at once to one server, and in all (bounding the bodies held).
    static constexpr std::size_t maxConnectionsPerHost = 6;
    static constexpr std::size_t maxConnections = 32;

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

    void failAll(); // the loop when there is no multi handle: every transfer fails

    std::mutex m_mutex;
    std::condition_variable m_wake; // for failAll, which has no multi handle to wake
    CURLM* m_multi{nullptr};        // set before the thread starts, never changed after
    bool m_closing{false};
    std::vector<std::unique_ptr<Transfer>> m_incoming;
    std::thread m_thread;
};

} // namespace imageloader
