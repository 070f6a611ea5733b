#include "Platform/ImageLoader/ImageLoader.h"

#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/ImageLoader/TransferThread.h"
#include "Platform/ImageLoader/WorkerPool.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Widgets/ImageView.h"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <string_view>

namespace imageloader {

namespace {

// File reads stop at the image's own cap; the same cap as for transfers.
static_assert(ImageLoader::maxBytes == ui::Image::maxFileBytes);

constexpr const char* httpProtocols = "http,https";
constexpr const char* decodeThreadName = "image-decode";
// A remote server may redirect to another server, never to a local file.
constexpr const char* redirectProtocols = "http,https";

struct Request {
    std::weak_ptr<ui::ImageView> view;
    std::string url;
    std::atomic<bool> cancelled{false};

    bool abandoned() const { return cancelled.load() || view.expired(); }
};

// What a text names: a file path, an http(s) URL, or nothing loadable. Checked up front so that
// a text without a scheme is never guessed into a web address.
struct Target {
    enum class Kind { none, file, http } kind{Kind::none};
    std::string path; // for file: URLs, decoded
};

Target parseTarget(const std::string& text)
{
    Target target;
    if (text.empty() || text.find('\0') != std::string::npos)
        return target;
    CURLU* url = curl_url();
    if (!url)
        return target;
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
            const std::string_view s(scheme);
            if (s == "http" || s == "https") {
                target.kind = Target::Kind::http;
            } else if (s == "file") {
                char* host = nullptr;
                char* path = nullptr;
                const bool local = curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host ||
                                   std::string_view(host).empty() || std::string_view(host) == "localhost";
                // An encoded NUL would cut the decoded path short: refused like a raw one.
                if (local && text.find("%00") == std::string::npos &&
                    curl_url_get(url, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK && path) {
                    target.path = path;
                    target.kind = Target::Kind::file;
                }
                curl_free(host);
                curl_free(path);
            }
        }
        curl_free(scheme);
    }
    curl_url_cleanup(url);
    return target;
}

} // namespace

// Main-thread state: the request in flight per image view.
struct ImageLoader::State {
    std::map<const ui::ImageView*, std::shared_ptr<Request>> requests;

    void finish(const ui::ImageView* key, const std::shared_ptr<Request>& request)
    {
        const auto found = requests.find(key);
        if (found != requests.end() && found->second == request)
            requests.erase(found);
    }
};

namespace {

// Hands the result (or none) to the main thread, which sets it unless the request was cancelled.
void deliver(const std::weak_ptr<ImageLoader::State>& weakState, const std::shared_ptr<Request>& request,
             const ui::ImageView* key, std::shared_ptr<ui::Image> image)
{
    dispatch::mainQueue().async([weakState, request, key, image = std::move(image)] {
        const auto state = weakState.lock();
        if (!state)
            return; // the loader is gone, and with it this request
        state->finish(key, request);
        if (request->cancelled.load() || !image)
            return;
        if (auto target = request->view.lock())
            target->setImage(image);
    });
}

} // namespace

ImageLoader& ImageLoader::shared()
{
    // Never destroyed: transfers may still run while the process exits.
    static ImageLoader* loader = new ImageLoader;
    return *loader;
}

ImageLoader::ImageLoader()
    : m_state(std::make_shared<State>()), m_pool(std::make_unique<WorkerPool>(decodeThreadName, decodeWorkers)),
      m_transfers(std::make_unique<TransferThread>())
{
    static dispatch::Once once;
    once.call([] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ImageLoader::~ImageLoader()
{
    for (auto& [view, request] : m_state->requests)
        request->cancelled = true;
    m_state->requests.clear();
    m_transfers.reset(); // gives up the transfers and joins their thread
    m_pool.reset();      // drops decodes not started, waits for the running ones
}

void ImageLoader::setImage(const std::shared_ptr<ui::ImageView>& view, const std::optional<std::string>& url)
{
    DISPATCH_ASSERT_MAIN();
    if (!view)
        return;
    const ui::ImageView* key = view.get();
    if (const auto found = m_state->requests.find(key); found != m_state->requests.end()) {
        found->second->cancelled = true;
        m_state->requests.erase(found);
        m_transfers->wakeUp();
    }
    view->setImage(nullptr);
    if (!url)
        return;
    Target target = parseTarget(*url);
    if (target.kind == Target::Kind::none)
        return;

    auto request = std::make_shared<Request>();
    request->view = view;
    request->url = *url;
    m_state->requests.emplace(key, request);
    const std::weak_ptr<State> weakState = m_state;

    if (target.kind == Target::Kind::file) {
        m_pool->async([weakState, request, key, decodes = m_decodes, path = std::move(target.path)] {
            if (request->abandoned())
                return deliver(weakState, request, key, nullptr);
            ++*decodes;
            deliver(weakState, request, key, ui::Image::fromFile(path));
        });
        return;
    }

    TransferThread::Options options;
    options.url = *url;
    options.protocols = httpProtocols;
    options.redirectProtocols = redirectProtocols;
    options.connectTimeoutSeconds = connectTimeoutSeconds;
    options.lowSpeedTimeoutSeconds = lowSpeedTimeoutSeconds;
    options.totalTimeoutSeconds = totalTimeoutSeconds;
    options.maxRedirects = maxRedirects;
    options.maxBytes = maxBytes;
    WorkerPool* pool = m_pool.get();
    m_transfers->start(
        std::move(options), [request] { return request->abandoned(); },
        [weakState, request, key, pool, decodes = m_decodes](std::unique_ptr<BodyBuffer> body) {
            if (!body || request->abandoned())
                return deliver(weakState, request, key, nullptr);
            // Moved into the pool: the body lives until its decode, never in two places, and
            // holds its transfer slot until then, which bounds the bodies waiting for a decode.
            pool->async([weakState, request, key, decodes, body = std::shared_ptr<BodyBuffer>(std::move(body))]() mutable {
                std::shared_ptr<ui::Image> image;
                if (!request->abandoned()) {
                    ++*decodes;
                    image = ui::Image::fromData(body->bytes());
                }
                body.reset();
                deliver(weakState, request, key, std::move(image));
            });
        });
}

std::size_t ImageLoader::pendingRequests() const
{
    DISPATCH_ASSERT_MAIN();
    return m_state->requests.size();
}

void setImage(const std::shared_ptr<ui::ImageView>& view, const std::optional<std::string>& url)
{
    ImageLoader::shared().setImage(view, url);
}

} // namespace imageloader
