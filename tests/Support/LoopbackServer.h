#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for tests: GET only, one thread per connection, every
// connection closed after its response. A path is answered by its route (routes may be added
// while it runs), else by the fallback response, else with 404. A plain 200 response serves
// "Range: bytes=a-" and "bytes=a-b" as 206 (416 past the end). A stalling response sends its
// headers and half its body, then waits until the client hangs up or the server stops. The
// destructor ends every transfer within a few tens of milliseconds, however far it has come.
class LoopbackServer {
public:
    struct Response {
        int status{200};
        std::string body;
        std::string location; // a Location header when not empty
        bool stall{false};
        bool chunked{false};           // sent in chunks without a length
        std::size_t bytesPerSecond{0}; // the body never goes out faster than this; 0: no limit
    };

    explicit LoopbackServer(std::map<std::string, Response> routes, std::optional<Response> fallback = std::nullopt);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const;
    int port() const { return m_port; }
    void add(const std::string& path, Response response);
    int requests() const { return m_requests.load(); }
    // Stalling responses in progress, and those whose client hung up.
    int stalling() const { return m_stalling.load(); }
    int hungUp() const { return m_hungUp.load(); }
    // Body bytes sent so far, over all responses.
    std::size_t bytesSent() const { return m_bytesSent.load(); }

private:
    void acceptLoop();
    void serve(int fd);
    bool sendBody(int fd, const std::string& body, std::size_t first, std::size_t length, std::size_t bytesPerSecond);
    void stallUntilHungUp(int fd);

    std::mutex m_routesMutex;
    std::map<std::string, Response> m_routes;   // guarded by m_routesMutex
    const std::optional<Response> m_fallback;
    int m_listener{-1};
    int m_port{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_stalling{0};
    std::atomic<int> m_hungUp{0};
    std::atomic<std::size_t> m_bytesSent{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_connections; // guarded by m_mutex
    std::thread m_acceptor;
};

// Every path answers with `body`, sent no faster than `bytesPerSecond`: a slow network.
class ThrottledServer : public LoopbackServer {
public:
    ThrottledServer(std::string body, std::size_t bytesPerSecond);
};
