#include "Platform/ImageLoader/TransferThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>

#include <pthread.h>

namespace imageloader {

namespace {
// How long the thread sleeps at most between looks at its transfers.
constexpr int pollMilliseconds = 200;
constexpr const char* threadName = "image-transfer";
} // namespace

struct TransferThread::Transfer {
    Options options;
    Abandoned abandoned;
    Done done;
    std::unique_ptr<BodyBuffer> body;
    std::string server; // scheme://host:port, what the per-server cap counts
    CURL* easy{nullptr};
    bool refused{false}; // the body passed the cap, or the transfer was abandoned mid-way
};

namespace {

// The server a URL names, with its default port made explicit; the URL itself when it does not
// parse (its transfer then fails at once).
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
            curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            server = std::string(scheme) + "://" + host + ":" + port;
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(url);
    return server;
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
    curl_easy_setopt(curl, CURLOPT_URL, o.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, o.protocols.c_str());
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, o.redirectProtocols.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, o.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, o.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, o.totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, o.lowSpeedTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(o.maxBytes));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_PRIVATE, &t);
    return curl;
}

} // namespace

TransferThread::TransferThread() = default;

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
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void TransferThread::start(Options options, Abandoned abandoned, Done done)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->body = std::make_unique<BodyBuffer>(options.maxBytes);
    transfer->options = std::move(options);
    transfer->abandoned = std::move(abandoned);
    transfer->done = std::move(done);

    std::lock_guard lock(m_mutex);
    if (m_closing)
        return;
    if (!m_thread.joinable()) {
        // Without a multi handle the thread still runs, to fail each transfer on itself.
        m_multi = curl_multi_init();
        m_thread = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), threadName);
            if (m_multi)
                run();
            else
                failAll();
        });
    }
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
    std::deque<std::unique_ptr<Transfer>> waiting;
    std::vector<std::unique_ptr<Transfer>> active;
    std::map<std::string, std::size_t> perServer; // running transfers by server
    const auto finish = [&](Transfer* transfer, bool succeeded) {
        curl_multi_remove_handle(m_multi, transfer->easy); // closes the connection if still open
        curl_easy_cleanup(transfer->easy);
        transfer->easy = nullptr;
        if (const auto count = perServer.find(transfer->server); count != perServer.end() && --count->second == 0)
            perServer.erase(count);
        const auto found = std::find_if(active.begin(), active.end(), [&](const auto& t) { return t.get() == transfer; });
        std::unique_ptr<Transfer> owned = std::move(*found);
        active.erase(found);
        owned->done(succeeded ? std::move(owned->body) : nullptr);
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
        // Waiting transfers start in order where their server has room; curl's own timeouts
        // count from here.
        for (auto it = waiting.begin(); it != waiting.end() && active.size() < maxConnections;) {
            Transfer& transfer = **it;
            if (transfer.server.empty())
                transfer.server = serverOf(transfer.options.url);
            if (perServer[transfer.server] >= maxConnectionsPerHost) {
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
            ++perServer[owned->server];
            active.push_back(std::move(owned));
        }
        for (auto count = perServer.begin(); count != perServer.end();)
            count = count->second == 0 ? perServer.erase(count) : std::next(count);

        int running = 0;
        curl_multi_perform(m_multi, &running);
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
