#include "Platform/ImageLoader/TransferThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <map>

#include <pthread.h>

namespace imageloader {

// A lookup given up must not wait for curl's resolver thread.
static_assert(LIBCURL_VERSION_NUM >= 0x075700, "CURLOPT_QUICK_EXIT needs curl 7.87");

namespace {
// How long the thread sleeps at most between looks at its transfers.
constexpr int pollMilliseconds = 200;
constexpr const char* threadName = "image-transfer";
} // namespace

struct TransferThread::Transfer {
    Options options; // options.url: the current hop's URL
    Abandoned abandoned;
    Done done;
    std::unique_ptr<BodyBuffer> body;
    std::uint64_t order{0}; // a redirected transfer keeps its place among the waiting ones
    std::string server;     // what the per-server cap counts: the current hop's server
    long redirects{0};
    curl_off_t spentMicroseconds{0}; // earlier hops' time, counted against the total timeout
    CURL* easy{nullptr};
    bool refused{false}; // the body passed the cap, or the transfer was abandoned mid-way
};

// The slots of bodies handed to `done` and not yet destroyed, by server.
struct TransferThread::Held {
    std::mutex mutex;
    CURLM* multi{nullptr}; // woken as a body goes; null once the thread has ended
    std::size_t inAll{0};
    std::map<std::string, std::size_t> perServer;
};

namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return text;
}

// The server a URL names: scheme and host in lower case, the host without a trailing dot, and
// the port with the scheme's default made explicit. The URL itself when it does not parse (its
// transfer then fails at once).
std::string serverOf(const std::string& text)
{
    std::string server = text;
    CURLU* url = curl_url();
    if (!url)
        return server;
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            std::string name = lowered(host);
            if (name.size() > 1 && name.back() == '.')
                name.pop_back();
            server = lowered(scheme) + "://" + name + ":" + port;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(url);
    return server;
}

std::size_t countOf(const std::map<std::string, std::size_t>& counts, const std::string& server)
{
    const auto found = counts.find(server);
    return found == counts.end() ? 0 : found->second;
}

void decrement(std::map<std::string, std::size_t>& counts, const std::string& server)
{
    if (const auto found = counts.find(server); found != counts.end() && --found->second == 0)
        counts.erase(found);
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<TransferThread::Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer->abandoned() || !transfer->body->append(data, length)) {
        transfer->refused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<TransferThread::Transfer*>(user);
    return transfer->abandoned() ? 1 : 0; // non-zero aborts
}

CURL* makeEasy(TransferThread::Transfer& t)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return nullptr;
    const auto& o = t.options;
    const curl_off_t totalMilliseconds =
        std::max<curl_off_t>(1, static_cast<curl_off_t>(o.totalTimeoutSeconds) * 1000 - t.spentMicroseconds / 1000);
    curl_easy_setopt(curl, CURLOPT_URL, o.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, (t.redirects ? o.redirectProtocols : o.protocols).c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L); // followed by the loop, under each hop's server
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, o.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(totalMilliseconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, o.lowSpeedTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Removing the handle during a lookup detaches curl's resolver thread instead of joining it.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_PRIVATE, &t);
    return curl;
}

} // namespace

TransferThread::TransferThread() : m_held(std::make_shared<Held>()) {}

TransferThread::~TransferThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        if (m_multi)
            curl_multi_wakeup(m_multi);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard lock(m_held->mutex);
        m_held->multi = nullptr; // bodies still held no longer wake it
    }
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void TransferThread::start(Options options, Abandoned abandoned, Done done)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->body = std::make_unique<BodyBuffer>(options.maxBytes);
    transfer->server = serverOf(options.url);
    transfer->options = std::move(options);
    transfer->abandoned = std::move(abandoned);
    transfer->done = std::move(done);

    std::lock_guard lock(m_mutex);
    if (m_closing)
        return;
    if (!m_thread.joinable()) {
        // Without a multi handle the thread still runs, to fail each transfer on itself.
        m_multi = curl_multi_init();
        {
            std::lock_guard held(m_held->mutex);
            m_held->multi = m_multi;
        }
        m_thread = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), threadName);
            if (m_multi)
                run();
            else
                failAll();
        });
    }
    transfer->order = m_started++;
    m_incoming.push_back(std::move(transfer));
    if (m_multi)
        curl_multi_wakeup(m_multi);
    m_wake.notify_one();
}

void TransferThread::wakeUp()
{
    std::lock_guard lock(m_mutex);
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

void TransferThread::failAll()
{
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_incoming.empty(); });
            if (m_closing)
                return;
            incoming.swap(m_incoming);
        }
        for (auto& transfer : incoming)
            transfer->done(nullptr);
    }
}

void TransferThread::run()
{
    std::deque<std::unique_ptr<Transfer>> waiting; // in order
    std::vector<std::unique_ptr<Transfer>> active;
    std::map<std::string, std::size_t> running; // running transfers by server
    const std::shared_ptr<Held> held = m_held;

    const auto queue = [&](std::unique_ptr<Transfer> transfer) {
        const auto at = std::upper_bound(waiting.begin(), waiting.end(), transfer->order,
                                         [](std::uint64_t order, const auto& t) { return order < t->order; });
        waiting.insert(at, std::move(transfer));
    };
    // The body's slot stays taken, in all and for its server, until the body is destroyed.
    const auto hold = [&](BodyBuffer& body, const std::string& server) {
        {
            std::lock_guard lock(held->mutex);
            ++held->inAll;
            ++held->perServer[server];
        }
        body.setReleaseHook([held, server] {
            std::lock_guard lock(held->mutex);
            --held->inAll;
            decrement(held->perServer, server);
            if (held->multi)
                curl_multi_wakeup(held->multi);
        });
    };
    const auto finish = [&](Transfer* transfer, bool succeeded) {
        std::string location;
        if (succeeded) {
            long status = 0;
            char* redirect = nullptr;
            curl_off_t spent = 0;
            curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
            if (status / 100 == 3 && curl_easy_getinfo(transfer->easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
                location = redirect;
            if (curl_easy_getinfo(transfer->easy, CURLINFO_TOTAL_TIME_T, &spent) == CURLE_OK)
                transfer->spentMicroseconds += spent;
        }
        curl_multi_remove_handle(m_multi, transfer->easy); // closes the connection if still open
        curl_easy_cleanup(transfer->easy);
        transfer->easy = nullptr;
        decrement(running, transfer->server);
        const auto found = std::find_if(active.begin(), active.end(), [&](const auto& t) { return t.get() == transfer; });
        std::unique_ptr<Transfer> owned = std::move(*found);
        active.erase(found);
        if (!succeeded)
            return owned->done(nullptr);
        if (!location.empty()) {
            if (owned->redirects >= owned->options.maxRedirects)
                return owned->done(nullptr);
            // The next hop waits for a place at its own server.
            ++owned->redirects;
            owned->options.url = std::move(location);
            owned->server = serverOf(owned->options.url);
            owned->body = std::make_unique<BodyBuffer>(owned->options.maxBytes);
            return queue(std::move(owned));
        }
        hold(*owned->body, owned->server);
        owned->done(std::move(owned->body));
    };

    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closing)
                break;
            for (auto& transfer : m_incoming)
                waiting.push_back(std::move(transfer));
            m_incoming.clear();
        }
        // Abandoned transfers end now, running or waiting.
        for (std::size_t i = active.size(); i-- > 0;)
            if (active[i]->abandoned())
                finish(active[i].get(), false);
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (!(*it)->abandoned()) {
                ++it;
                continue;
            }
            std::unique_ptr<Transfer> owned = std::move(*it);
            it = waiting.erase(it);
            owned->done(nullptr);
        }
        // The first waiting transfers, in order, whose server has room start; curl's own
        // timeouts count from here.
        std::size_t inAll = active.size();
        std::map<std::string, std::size_t> heldPerServer;
        if (!waiting.empty()) {
            std::lock_guard lock(held->mutex);
            inAll += held->inAll;
            heldPerServer = held->perServer;
        }
        for (auto it = waiting.begin(); it != waiting.end() && inAll < maxConnections + newServerReserve;) {
            Transfer& transfer = **it;
            const std::size_t here = countOf(running, transfer.server);
            const bool room = here < maxConnectionsPerHost &&
                              (inAll < maxConnections || (here == 0 && countOf(heldPerServer, transfer.server) == 0));
            if (!room) {
                ++it;
                continue;
            }
            std::unique_ptr<Transfer> owned = std::move(*it);
            it = waiting.erase(it);
            owned->easy = makeEasy(*owned);
            if (!owned->easy || curl_multi_add_handle(m_multi, owned->easy) != CURLM_OK) {
                if (owned->easy)
                    curl_easy_cleanup(owned->easy);
                owned->done(nullptr);
                continue;
            }
            ++running[owned->server];
            ++inAll;
            active.push_back(std::move(owned));
        }

        int runningHandles = 0;
        curl_multi_perform(m_multi, &runningHandles);
        int queued = 0;
        bool finished = false;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const bool succeeded = message->data.result == CURLE_OK && !transfer->refused && !transfer->abandoned();
            finish(transfer, succeeded);
            finished = true;
        }
        if (finished && !waiting.empty())
            continue; // a place came free: start the next ones at once
        curl_multi_poll(m_multi, nullptr, 0, pollMilliseconds, nullptr);
    }

    for (auto& transfer : active) {
        curl_multi_remove_handle(m_multi, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
}

} // namespace imageloader
