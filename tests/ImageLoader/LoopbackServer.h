#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for tests: one response per path, one thread per
// connection, every connection closed after its response (routes may be added while it runs). A stalling response sends its
// headers and part of its body, then waits until the client hangs up or the server stops.
class LoopbackServer {
public:
    struct Response {
        int status{200};
        std::string body;
        std::string location; // a Location header when not empty
        bool stall{false};
        bool chunked{false}; // sent in chunks without a length
    };

    explicit LoopbackServer(std::map<std::string, Response> routes);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const;
    void add(const std::string& path, Response response);
    int requests() const { return m_requests.load(); }
    // Stalling responses in progress, and those whose client hung up.
    int stalling() const { return m_stalling.load(); }
    int hungUp() const { return m_hungUp.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    std::mutex m_routesMutex;
    std::map<std::string, Response> m_routes;
    int m_listener{-1};
    int m_port{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_stalling{0};
    std::atomic<int> m_hungUp{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};
