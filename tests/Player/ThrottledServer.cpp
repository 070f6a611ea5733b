#include "ThrottledServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace {

// Upper bound on each wait, so a stop request is noticed within about this many milliseconds.
constexpr int kPollMilliseconds = 10;
// A head that reaches this size without its blank line ends the read, and the request is then
// closed without a reply.
constexpr std::size_t kHeaderLimit = 16 * 1024;

// Sends all of `data` unless the peer hangs up or `stop` is set; false when it could not.
bool sendAll(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop)
{
    std::size_t sent = 0;
    while (sent < size && !stop) {
        pollfd writable{fd, POLLOUT, 0};
        // A timeout or poll error just retries, so a peer that never reads keeps this looping
        // until stop.
        if (::poll(&writable, 1, kPollMilliseconds) <= 0)
            continue;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a partial send is
        // finished on later turns.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // A return of zero or any error other than EAGAIN and EINTR ends the send.
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    // Also false when stop cut the loop short.
    return sent == size;
}

std::string lowered(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct Range {
    std::size_t first;
    std::size_t last; // inclusive
};

// The range a "Range: bytes=a-[b]" header asks for within `size` bytes; none without a header
// or for a form this server does not serve (suffix and multiple ranges).
std::optional<Range> requestedRange(const std::string& request, std::size_t size)
{
    // Header names are case-insensitive, so the lowered copy is searched; lowering leaves digits
    // and dashes unchanged.
    const std::string head = lowered(request);
    // The leading CRLF limits the match to the start of a header line.
    const std::size_t at = head.find("\r\nrange: bytes=");
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t from = at + std::string("\r\nrange: bytes=").size();
    const std::size_t end = head.find("\r\n", from);
    const std::string byteRange = head.substr(from, end - from);
    const std::size_t dash = byteRange.find('-');
    // A leading dash is the suffix form ("bytes=-500") and a comma starts a list; both are treated
    // as no range.
    if (dash == std::string::npos || dash == 0 || byteRange.find(',') != std::string::npos)
        return std::nullopt;
    try {
        const std::size_t first = std::stoull(byteRange.substr(0, dash));
        // An open end ("a-") runs to the last byte, and an explicit end is clamped, so with 100
        // bytes "10-500" gives 10 to 99.
        std::size_t last = size - 1;
        if (dash + 1 < byteRange.size())
            last = std::min<std::size_t>(std::stoull(byteRange.substr(dash + 1)), size - 1);
        // A reversed range such as "50-20" falls back to the full body.
        if (last < first)
            return std::nullopt;
        return Range{first, last};
    } catch (const std::exception&) {
        // A non-numeric or out-of-range number from stoull is treated like no header.
        return std::nullopt;
    }
}

} // namespace

// A rate of zero is raised to 1 byte per second.
ThrottledServer::ThrottledServer(std::string body, std::size_t bytesPerSecond)
    : m_body(std::move(body))
    , m_bytesPerSecond(std::max<std::size_t>(bytesPerSecond, 1))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address has port 0, so bind picks a free port, and getsockname reads it back into
    // address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Any failed step closes the socket if it was opened and throws before a thread starts.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("throttled server: cannot listen");
    }
    m_port = ntohs(address.sin_port);
    // Started last, once m_listener and m_port are set.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

ThrottledServer::~ThrottledServer()
{
    m_stop = true;
    // The acceptor is joined first, so no thread is added to m_connections while it is walked.
    m_acceptor.join();
    // serve never takes m_mutex, so holding it through the joins does not block the threads being
    // joined.
    std::lock_guard lock(m_mutex);
    for (std::thread& connection : m_connections)
        connection.join();
    ::close(m_listener);
}

std::string ThrottledServer::url(const std::string& path) const
{
    // The path is not checked by serve; any path gets the same file.
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void ThrottledServer::acceptLoop()
{
    while (!m_stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // The thread owns fd and closes it; it stays in the vector until the destructor joins it.
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void ThrottledServer::serve(int fd)
{
    std::string request;
    char buffer[4096];
    // Any request body after the blank line is not read.
    while (!m_stop && request.find("\r\n\r\n") == std::string::npos && request.size() < kHeaderLimit) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // Only a complete GET head gets a reply and is counted; anything else is closed without a
    // response.
    if (m_stop || request.rfind("GET ", 0) != 0 || request.find("\r\n\r\n") == std::string::npos) {
        ::close(fd);
        return;
    }
    ++m_requests;

    std::size_t first = 0;
    // With an empty body the range is not parsed, since size - 1 would wrap, and length below is
    // 0.
    std::size_t last = m_body.empty() ? 0 : m_body.size() - 1;
    std::string head;
    const std::optional<Range> range = m_body.empty() ? std::nullopt : requestedRange(request, m_body.size());
    if (range && range->first >= m_body.size()) {
        head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(m_body.size()) +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(fd, head.data(), head.size(), m_stop);
        ::close(fd);
        return;
    }
    if (range) {
        first = range->first;
        last = range->last;
    }
    // Bounds are inclusive: bytes 10 to 19 make 10 bytes.
    const std::size_t length = m_body.empty() ? 0 : last - first + 1;
    if (range) {
        head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
               "/" + std::to_string(m_body.size()) + "\r\n";
    } else {
        head = "HTTP/1.1 200 OK\r\n";
    }
    head += "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(length) +
            "\r\nConnection: close\r\n\r\n";
    // The head goes out unthrottled; only the body is paced.
    if (!sendAll(fd, head.data(), head.size(), m_stop)) {
        ::close(fd);
        return;
    }

    // The body goes out in small pieces, never ahead of the rate since the response began.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    // About a fiftieth of the rate per send: 100 bytes at 5000 bytes per second, and never less
    // than 1.
    const std::size_t piece = std::max<std::size_t>(m_bytesPerSecond / 50, 1);
    std::size_t sent = 0;
    while (sent < length && !m_stop) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
        // The budget so far: after 0.5 s at 5000 bytes per second, 2500 bytes may have gone.
        const auto allowed = static_cast<std::size_t>(elapsed * static_cast<double>(m_bytesPerSecond));
        if (allowed <= sent) {
            // Ahead of the budget, so wait one poll interval instead of sending early.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
            continue;
        }
        // No more than one piece, the budget left, or the bytes left.
        const std::size_t n = std::min({piece, allowed - sent, length - sent});
        // Offset by first, so a 206 starts at the requested byte.
        if (!sendAll(fd, m_body.data() + first + sent, n, m_stop))
            break;
        sent += n;
        // Counted only after the piece went out in full.
        m_bytesSent += n;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
