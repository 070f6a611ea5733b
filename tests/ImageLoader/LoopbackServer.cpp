/*
 * Runs a small HTTP/1.1 server on the loopback interface for tests. The constructor binds port 0,
 * reads back the port the kernel chose, and starts an accept thread that starts one thread per
 * connection. Each connection thread reads up to the blank line ending the request head and takes
 * the path between the first two spaces. It looks the path up under m_routesMutex, writes one
 * response (plain, chunked or stalling) and closes. Every loop polls with a short timeout and
 * re-checks the atomic m_stop, which is how the destructor ends them before joining.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

// Each poll waits at most this long, so every loop sees m_stop within about 20 ms of the
// destructor setting it.
constexpr int pollMilliseconds = 20;

// send may write fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns a peer that hung up
// into a failed send instead of a SIGPIPE. Returns false on the first error or zero-byte send and
// leaves the rest unsent.
bool sendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Any status not listed gets the generic phrase, so 416 gives the status line "HTTP/1.1 416
// Status".
const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

LoopbackServer::LoopbackServer(std::map<std::string, Response> routes) : m_routes(std::move(routes))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below overwrites address with the bound
    // one.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    m_port = ntohs(address.sin_port);
    // Started only after the listener and m_port are ready, since acceptLoop uses the listener at
    // once.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    // Set first so the accept loop, readers and stalled connections all end within one poll
    // interval. The acceptor is joined before m_mutex is taken, so no connection thread can be
    // added while they are joined.
    m_stop = true;
    m_acceptor.join();
    std::lock_guard lock(m_mutex);
    for (auto& connection : m_connections)
        connection.join();
    ::close(m_listener);
}

void LoopbackServer::add(const std::string& path, Response response)
{
    // serve holds this same lock while it looks up a path, so routes may change while connections
    // run; an existing path is replaced.
    std::lock_guard lock(m_routesMutex);
    m_routes[path] = std::move(response);
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::acceptLoop()
{
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, pollMilliseconds) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // Each connection thread is kept here until the destructor joins it.
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd)
{
    std::string request;
    char buffer[4096];
    // Stops at the end of the head, so any request body is not read. Also stops on close, error or
    // m_stop, possibly with a partial request.
    while (!m_stop && request.find("\r\n\r\n") == std::string::npos) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, pollMilliseconds) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const auto start = request.find(' ');
    // end stays npos when there is no second space, for example when the client closed before a
    // full request line arrived.
    const auto end = start == std::string::npos ? start : request.find(' ', start + 1);
    // Such a connection gets no response and is not counted in m_requests.
    if (end == std::string::npos) {
        ::close(fd);
        return;
    }
    ++m_requests;
    // For "GET /a HTTP/1.1", start is 3 and end is 6, so the path is substr(4, 2) = "/a". Any
    // query string stays part of the path.
    const std::string path = request.substr(start + 1, end - start - 1);
    Response response{404, "no such path", {}, false};
    {
        std::lock_guard lock(m_routesMutex);
        // The response is copied under the lock, so a concurrent add cannot change it mid-send.
        if (const auto found = m_routes.find(path); found != m_routes.end())
            response = found->second;
    }

    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n" +
                       (response.chunked ? std::string("Transfer-Encoding: chunked")
                                         : "Content-Length: " + std::to_string(response.body.size())) +
                       "\r\nConnection: close\r\n";
    if (!response.location.empty())
        head += "Location: " + response.location + "\r\n";
    head += "\r\n";

    if (response.chunked) {
        sendAll(fd, head);
        constexpr std::size_t chunk = 1u << 20;
        char size[32];
        for (std::size_t at = 0; at < response.body.size() && !m_stop; at += chunk) {
            const std::size_t n = std::min(chunk, response.body.size() - at);
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            if (!sendAll(fd, size + response.body.substr(at, n) + "\r\n"))
                break;
        }
        // The zero-size chunk ends the body, and it is sent even when a failed send or m_stop cut
        // the loop short.
        sendAll(fd, "0\r\n\r\n");
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        return;
    }
    if (!response.stall) {
        sendAll(fd, head + response.body);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        return;
    }
    // Half the body, rounded down: 1000 bytes send 500, so a client waiting for the full
    // Content-Length never completes.
    sendAll(fd, head + response.body.substr(0, response.body.size() / 2));
    // Incremented only after the partial send, so a count seen by a test means the client already
    // has those bytes.
    ++m_stalling;
    while (!m_stop) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, pollMilliseconds) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 means the client closed. Other errors except EINTR and EAGAIN count as a hang-up too.
        // Data the client sends is read and discarded, and ending on m_stop counts no hang-up.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            ++m_hungUp;
            break;
        }
    }
    --m_stalling;
    ::close(fd);
}
