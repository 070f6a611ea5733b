// The test server's routing and byte ranges, read with a plain socket client.
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// The status code, the head up to the CRLF of its last header line, and everything after the blank
// line as body.
struct Reply {
    int status{0};
    std::string head;
    std::string body;
};

// Sends `request` to the server behind `url` and reads until it closes (at most 30 s).
Reply fetch(const std::string& url, const std::string& request)
{
    const auto colon = url.rfind(':');
    const int port = std::stoi(url.substr(colon + 1));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Reply reply;
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot connect to " << url;
        if (fd >= 0)
            ::close(fd);
        return reply;
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buffer[4096];
    // Ends when the server closes, recv fails, or 30 s pass; the 100 ms poll lets the deadline be
    // checked often.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        all.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto end = all.find("\r\n\r\n");
    // rfind at position 0 checks that the reply starts with "HTTP/1.1 ".
    if (all.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) {
        ADD_FAILURE() << "no response head in: " << all;
        return reply;
    }
    // The three digits that follow the 9-character "HTTP/1.1 " prefix.
    reply.status = std::stoi(all.substr(9, 3));
    // end + 2 keeps the last header's CRLF, so any header can be found as "\r\nName: value\r\n".
    reply.head = all.substr(0, end + 2);
    reply.body = all.substr(end + 4);
    return reply;
}

std::string get(const std::string& path, const std::string& range = {})
{
    // Adds a Range header only when range is given; the trailing "\r\n" is the blank line that
    // ends the head.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (range.empty() ? "" : "Range: " + range + "\r\n") + "\r\n";
}

TEST(LoopbackServerTest, RoutesFallbackAndUnknownPaths)
{
    // Each route is status, body, location, stall; "/moved" sends only a Location header.
    LoopbackServer routed({{"/a", {200, "alpha", {}, false}}, {"/moved", {302, "", "/a", false}}});
    EXPECT_EQ(fetch(routed.url("/a"), get("/a")).body, "alpha");
    const Reply moved = fetch(routed.url("/moved"), get("/moved"));
    EXPECT_EQ(moved.status, 302);
    EXPECT_NE(moved.head.find("\r\nLocation: /a\r\n"), std::string::npos) << moved.head;
    EXPECT_EQ(fetch(routed.url("/b"), get("/b")).status, 404);
    // The 404 for "/b" counts too.
    EXPECT_EQ(routed.requests(), 3);

    // Expected to answer every path with this body and to count exactly its 10 bytes as sent.
    ThrottledServer everywhere("0123456789", 1000000);
    const Reply any = fetch(everywhere.url("/any/path"), get("/any/path"));
    EXPECT_EQ(any.status, 200);
    EXPECT_EQ(any.body, "0123456789");
    EXPECT_EQ(everywhere.bytesSent(), 10u);
}

TEST(LoopbackServerTest, ByteRanges)
{
    struct Case {
        const char* range;
        int status;
        const char* body;
        const char* contentRange; // expected Content-Range value, or none
    };
    const Case cases[] = {
        {"bytes=2-", 206, "23456789", "bytes 2-9/10"},
        {"bytes=2-4", 206, "234", "bytes 2-4/10"},
        {"bytes=3-100", 206, "3456789", "bytes 3-9/10"},    // clipped to the body
        {"bytes=10-", 416, "", "bytes */10"},               // starts past the end
        {"bytes=5-3", 200, "0123456789", nullptr},          // backwards: the whole body
        {"bytes=-3", 200, "0123456789", nullptr},           // suffix form not served
        {"bytes=0-1,4-5", 200, "0123456789", nullptr},      // several ranges not served
    };
    LoopbackServer server({{"/clip", {200, "0123456789", {}, false}}});
    for (const Case& c : cases) {
        // A new connection per case, since each response closes its connection.
        const Reply reply = fetch(server.url("/clip"), get("/clip", c.range));
        EXPECT_EQ(reply.status, c.status) << c.range;
        EXPECT_EQ(reply.body, c.body) << c.range;
        const bool hasRange = reply.head.find("\r\nContent-Range: ") != std::string::npos;
        if (c.contentRange)
            EXPECT_NE(reply.head.find(std::string("\r\nContent-Range: ") + c.contentRange + "\r\n"), std::string::npos)
                << c.range << "\n" << reply.head;
        else
            EXPECT_FALSE(hasRange) << c.range << "\n" << reply.head;
        // Every case, even a 416 with an empty body, must send a Content-Length equal to the bytes
        // received, e.g. 3 for bytes=2-4.
        EXPECT_NE(reply.head.find("\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n"), std::string::npos)
            << c.range << "\n" << reply.head;
    }
}

} // namespace
