#include "Support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

// Timeout of each poll and the longest sleep in a rate-limited send, so a set stop flag is noticed
// within about this many milliseconds.
constexpr int kPollMilliseconds = 10;
// Reading stops once the head buffer holds this many bytes; a head still missing its blank line by
// then is rejected.
constexpr std::size_t kHeaderLimit = 16 * 1024;
// Largest chunk in a chunked body: a 2.5 MiB body goes out as two 1 MiB chunks and one of 0.5 MiB.
constexpr std::size_t kChunkSize = 1u << 20;
// A rate-limited body goes out in pieces of this fraction of a second's worth.
constexpr std::size_t kPiecesPerSecond = 50;

// Sends all of `data` unless the peer hangs up or `stop` is set; false when it could not.
bool sendAll(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop)
{
    std::size_t sent = 0;
    while (sent < size && !stop) {
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, kPollMilliseconds) <= 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE;
        // MSG_DONTWAIT keeps a partial write from blocking.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return sent == size;
}

bool sendAll(int fd, const std::string& data, const std::atomic<bool>& stop)
{
    return sendAll(fd, data.data(), data.size(), stop);
}

// The request head up to its blank line; none when the peer hung up, the head grew past the
// limit or `stop` was set first.
std::optional<std::string> readHead(int fd, const std::atomic<bool>& stop)
{
    std::string request;
    char buffer[4096];
    while (!stop && request.find("\r\n\r\n") == std::string::npos && request.size() < kHeaderLimit) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the peer closed and a negative value an error; either ends reading, and an
        // incomplete head then yields none.
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // Stop is checked again, so a head that completes just as stop is set is still dropped.
    if (stop || request.find("\r\n\r\n") == std::string::npos)
        return std::nullopt;
    return request;
}

// The path of "GET /path HTTP/1.1"; none for another method or a malformed line.
std::optional<std::string> requestedPath(const std::string& request)
{
    if (request.rfind("GET ", 0) != 0)
        return std::nullopt;
    const std::size_t start = 4;
    const std::size_t end = request.find(' ', start);
    // The path must end at a space on the request line; "GET /a\r\n" has no such space before the
    // line break and is rejected.
    if (end == std::string::npos || end > request.find("\r\n"))
        return std::nullopt;
    return request.substr(start, end - start);
}

std::string lowered(std::string text)
{
    // The unsigned char parameter keeps negative chars away from std::tolower, where they would be
    // undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct Range {
    std::size_t first;
    std::size_t last; // inclusive
};

// The range a "Range: bytes=a-[b]" header asks for within `size` bytes (the first byte may lie
// past the end); none without a header or for a form this server does not serve (suffix and
// multiple ranges).
std::optional<Range> requestedRange(const std::string& request, std::size_t size)
{
    // Lowering the whole head makes the header name match in any case; the leading "\r\n" in the
    // field only matches a header at the start of a line.
    const std::string head = lowered(request);
    const std::string field = "\r\nrange: bytes=";
    const std::size_t at = head.find(field);
    // An empty body offers no byte to range over, so it is served whole as if no Range were sent.
    if (at == std::string::npos || size == 0)
        return std::nullopt;
    const std::size_t from = at + field.size();
    const std::size_t end = head.find("\r\n", from);
    const std::string byteRange = head.substr(from, end - from);
    const std::size_t dash = byteRange.find('-');
    // dash == 0 rejects the suffix form "bytes=-500", and a comma rejects multiple ranges.
    if (dash == std::string::npos || dash == 0 || byteRange.find(',') != std::string::npos)
        return std::nullopt;
    try {
        const std::size_t first = std::stoull(byteRange.substr(0, dash));
        std::size_t last = size - 1;
        // An open end runs to the last byte, and an explicit end is clamped: for 1000 bytes,
        // "bytes=900-5000" gives 900 to 999.
        if (dash + 1 < byteRange.size())
            last = std::min<std::size_t>(std::stoull(byteRange.substr(dash + 1)), size - 1);
        // For 1000 bytes, "bytes=500-100" gives none and a full 200, while "bytes=2000-" yields
        // {2000, 999} so serve answers 416.
        if (last < first && first < size)
            return std::nullopt;
        return Range{first, last};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Status";
    }
}

} // namespace

LoopbackServer::LoopbackServer(std::map<std::string, Response> routes, std::optional<Response> fallback)
    : m_routes(std::move(routes))
    , m_fallback(std::move(fallback))
{
    // The zero-initialized port lets the kernel choose a free one, which getsockname reads back.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Any failure closes the socket and throws before a thread is started.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("loopback server: cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    // Every loop checks this flag, so the accept and connection threads return within a poll
    // interval and the joins below finish.
    m_stop = true;
    // Joining the acceptor first means no connection thread is added while the list is being
    // joined.
    m_acceptor.join();
    // Connection threads never take m_mutex, so holding it while joining them cannot deadlock.
    std::lock_guard lock(m_mutex);
    for (std::thread& connection : m_connections)
        connection.join();
    ::close(m_listener);
}

void LoopbackServer::add(const std::string& path, Response response)
{
    // Connection threads read the routes concurrently; a second add for the same path replaces the
    // first.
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
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // Threads are kept until the destructor joins them; none is removed earlier.
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackServer::serve(int fd)
{
    const std::optional<std::string> request = readHead(fd, m_stop);
    const std::optional<std::string> path = request ? requestedPath(*request) : std::nullopt;
    // A missing head or a non-GET request is closed without a response and is not counted in
    // m_requests.
    if (!path) {
        ::close(fd);
        return;
    }
    ++m_requests;
    Response response{404, "no such path", {}, false, false, 0};
    {
        std::lock_guard lock(m_routesMutex);
        if (const auto found = m_routes.find(*path); found != m_routes.end())
            response = found->second;
        else if (m_fallback)
            response = *m_fallback;
    }

    const std::size_t size = response.body.size();
    std::size_t first = 0;
    std::size_t length = size;
    std::string extra; // header lines beyond the length and the connection
    // Stalled and chunked responses ignore Range and do not advertise Accept-Ranges.
    const bool ranged = response.status == 200 && !response.stall && !response.chunked;
    if (ranged) {
        extra += "Accept-Ranges: bytes\r\n";
        if (const std::optional<Range> range = requestedRange(*request, size)) {
            if (range->first >= size) {
                response.status = 416;
                extra += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
                length = 0;
            } else {
                // For 1000 bytes, "bytes=100-199" gives "Content-Range: bytes 100-199/1000" and a
                // length of 100.
                response.status = 206;
                extra += "Content-Range: bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
                         std::to_string(size) + "\r\n";
                first = range->first;
                length = range->last - range->first + 1;
            }
        }
    }
    if (!response.location.empty())
        extra += "Location: " + response.location + "\r\n";
    const std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n" +
                             (response.chunked ? std::string("Transfer-Encoding: chunked")
                                               : "Content-Length: " + std::to_string(length)) +
                             "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n" + extra + "\r\n";

    if (!sendAll(fd, head, m_stop)) {
        ::close(fd);
        return;
    }
    if (response.chunked) {
        char line[32];
        bool sent = true;
        // A full chunk's size line is "100000\r\n" in hex; the zero-length terminator is sent only
        // if every chunk went out.
        for (std::size_t at = 0; sent && at < size; at += kChunkSize) {
            const std::size_t n = std::min(kChunkSize, size - at);
            std::snprintf(line, sizeof line, "%zx\r\n", n);
            sent = sendAll(fd, line, m_stop) && sendBody(fd, response.body, at, n, response.bytesPerSecond) &&
                   sendAll(fd, "\r\n", m_stop);
        }
        if (sent)
            sendAll(fd, "0\r\n\r\n", m_stop);
    } else if (response.stall) {
        // Only size / 2 bytes are sent (500 of 1001) though Content-Length is the full size, and
        // waiting for the hang-up happens only if that half went out.
        if (sendBody(fd, response.body, 0, size / 2, response.bytesPerSecond))
            stallUntilHungUp(fd);
    } else {
        sendBody(fd, response.body, first, length, response.bytesPerSecond);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

bool LoopbackServer::sendBody(int fd, const std::string& body, std::size_t first, std::size_t length,
                              std::size_t bytesPerSecond)
{
    if (bytesPerSecond == 0) {
        // Bytes are counted only when the whole span went out.
        const bool sent = sendAll(fd, body.data() + first, length, m_stop);
        if (sent)
            m_bytesSent += length;
        return sent;
    }
    // Small pieces, each only once the one before has had its time. A late wake-up moves the
    // schedule on instead of sending the missed time's bytes in one burst, so a loaded machine
    // makes the body slower, never faster, than the rate.
    using Clock = std::chrono::steady_clock;
    // At 100000 bytes per second, each piece is 2000 bytes and one goes out every 20 ms; rates
    // below 50 still send 1-byte pieces.
    const std::size_t piece = std::max<std::size_t>(bytesPerSecond / kPiecesPerSecond, 1);
    Clock::time_point next = Clock::now();
    std::size_t sent = 0;
    while (sent < length && !m_stop) {
        const Clock::time_point now = Clock::now();
        if (now < next) {
            // Sleep is capped at the poll interval so a set stop flag is still seen promptly.
            std::this_thread::sleep_for(std::min<Clock::duration>(next - now, std::chrono::milliseconds(kPollMilliseconds)));
            continue;
        }
        const std::size_t n = std::min(piece, length - sent);
        if (!sendAll(fd, body.data() + first + sent, n, m_stop))
            return false;
        sent += n;
        m_bytesSent += n;
        next = std::max(next, now) + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(static_cast<double>(n) / static_cast<double>(bytesPerSecond)));
    }
    return sent == length;
}

void LoopbackServer::stallUntilHungUp(int fd)
{
    // Counts connections parked here right now; decremented on every way out.
    ++m_stalling;
    char buffer[4096];
    while (!m_stop) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMilliseconds) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Received data is discarded; an orderly close or a hard error counts as a hang-up, while
        // leaving on stop does not.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            ++m_hungUp;
            break;
        }
    }
    --m_stalling;
}

// The rate is floored at 1 because sendBody treats 0 as unlimited.
ThrottledServer::ThrottledServer(std::string body, std::size_t bytesPerSecond)
    : LoopbackServer({}, Response{200, std::move(body), {}, false, false, std::max<std::size_t>(bytesPerSecond, 1)})
{
}
