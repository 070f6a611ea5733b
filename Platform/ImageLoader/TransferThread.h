#pragma once

#include "Platform/ImageLoader/BodyBuffer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
// stalled servers cost no thread each, and no name lookup holds up another transfer, a give-up
// or the destructor (curl's resolver thread of a lookup given up is left to end by itself).
//
// Limits:
// - Per server: at most `maxConnectionsPerHost` transfers talk to one server at once. A server is
//   scheme, host and port, compared without case, without a trailing dot on the host and with
//   the scheme's default port filled in. Redirects are followed here, one hop at a time: each hop
//   counts against the server that it talks to, waiting for a place there if that one is full.
// - In all: a transfer takes one of `maxConnections` slots when it starts and holds it until the
//   body it delivered is destroyed (decoded or dropped), so that the bodies held between transfer
//   and decode stay bounded however many transfers there are. Beyond those, a transfer to a
//   server that holds no slot may take one of `newServerReserve` more, so that servers at their
//   cap never keep another server waiting.
// Waiting transfers hold nothing: the first one in order whose server has room starts. The
// timeouts count from the moment a transfer starts, never the time it waited: a stalled server
// delays only the transfers to itself.
//
// Thread contract: `start` and `wakeUp` from any thread. `abandoned` and `done` are called on the
// transfer thread, never under a lock of this object (so `done` may call `start`); `done` exactly
// once per started transfer, except for those still running or waiting when the object is
// destroyed. A body handed to `done` may outlive this object.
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
    // The body of a successful transfer, holding its slot until destroyed; none on failure, an
    // HTTP error status, too many redirects or giving up.
    using Done = std::function<void(std::unique_ptr<BodyBuffer> body)>;

    // Transfers at once to one server; slots in all (running transfers and bodies not yet
    // destroyed), and the further slots for servers that hold none.
    static constexpr std::size_t maxConnectionsPerHost = 6;
    static constexpr std::size_t maxConnections = 32;
    static constexpr std::size_t newServerReserve = 16;

    TransferThread();
    // Gives up the running transfers (without calling their `done`) and joins the thread.
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    void start(Options options, Abandoned abandoned, Done done);
    // Makes the thread look at its transfers now (after one was abandoned).
    void wakeUp();

    struct Transfer;
    struct Held;

private:
    void run();

    void failAll(); // the loop when there is no multi handle: every transfer fails

    std::mutex m_mutex;
    std::condition_variable m_wake; // for failAll, which has no multi handle to wake
    CURLM* m_multi{nullptr};        // set before the thread starts, never changed after
    bool m_closing{false};
    std::vector<std::unique_ptr<Transfer>> m_incoming;
    std::uint64_t m_started{0}; // transfers started so far: their order
    std::shared_ptr<Held> m_held; // the slots of delivered bodies, shared with them
    std::thread m_thread;
};

} // namespace imageloader
