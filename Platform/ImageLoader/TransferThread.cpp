#include "Platform/ImageLoader/TransferThread.h"

#include <curl/curl.h>

#include <algorithm>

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
    CURL* easy{nullptr};
    bool refused{false}; // the body passed the cap, or the transfer was abandoned mid-way
};

namespace {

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
    if (!m_multi) {
        m_multi = curl_multi_init();
        if (!m_multi) {
            transfer->done(nullptr);
            return;
        }
        curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, maxConnections);
        m_thread = std::thread([this] { run(); });
    }
    m_incoming.push_back(std::move(transfer));
    curl_multi_wakeup(m_multi);
}

void TransferThread::wakeUp()
{
    std::lock_guard lock(m_mutex);
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

void TransferThread::run()
{
    ::pthread_setname_np(::pthread_self(), threadName);
    std::vector<std::unique_ptr<Transfer>> active;
    const auto finish = [&](Transfer* transfer, bool succeeded) {
        curl_multi_remove_handle(m_multi, transfer->easy); // closes the connection if still open
        curl_easy_cleanup(transfer->easy);
        transfer->easy = nullptr;
        const auto found = std::find_if(active.begin(), active.end(), [&](const auto& t) { return t.get() == transfer; });
        std::unique_ptr<Transfer> owned = std::move(*found);
        active.erase(found);
        owned->done(succeeded ? std::move(owned->body) : nullptr);
    };

    for (;;) {
        std::vector<std::unique_ptr<Transfer>> incoming;
        {
            std::lock_guard lock(m_mutex);
            if (m_closing)
                break;
            incoming.swap(m_incoming);
        }
        for (auto& transfer : incoming) {
            transfer->easy = makeEasy(*transfer);
            if (!transfer->easy || curl_multi_add_handle(m_multi, transfer->easy) != CURLM_OK) {
                if (transfer->easy)
                    curl_easy_cleanup(transfer->easy);
                transfer->done(nullptr);
                continue;
            }
            active.push_back(std::move(transfer));
        }
        // Abandoned transfers end now, also those waiting for a connection.
        for (std::size_t i = active.size(); i-- > 0;)
            if (active[i]->abandoned())
                finish(active[i].get(), false);

        int running = 0;
        curl_multi_perform(m_multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            const bool succeeded = message->data.result == CURLE_OK && !transfer->refused && !transfer->abandoned();
            finish(transfer, succeeded);
        }
        curl_multi_poll(m_multi, nullptr, 0, pollMilliseconds, nullptr);
    }

    for (auto& transfer : active) {
        curl_multi_remove_handle(m_multi, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
}

} // namespace imageloader
