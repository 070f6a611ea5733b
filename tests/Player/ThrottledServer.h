#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 that serves one file at a limited byte rate, for tests
// that need a slow network. Every path answers with the file; "Range: bytes=a-" and "bytes=a-b"
// give 206 responses. One thread per connection, each closed after its response. The destructor
// ends every transfer within a few tens of milliseconds, however far it has come.
class ThrottledServer {
public:
    ThrottledServer(std::string body, std::size_t bytesPerSecond);
    ~ThrottledServer();
    ThrottledServer(const ThrottledServer&) = delete;
    ThrottledServer& operator=(const ThrottledServer&) = delete;

    std::string url(const std::string& path) const;
    int requests() const { return m_requests.load(); }
    std::size_t bytesSent() const { return m_bytesSent.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    const std::string m_body;
    const std::size_t m_bytesPerSecond;
    int m_listener{-1};
    int m_port{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<std::size_t> m_bytesSent{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_connections; // guarded by m_mutex
    std::thread m_acceptor;
};
