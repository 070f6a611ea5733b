#include "Platform/ImageLoader/ImageLoader.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Widgets/ImageView.h"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <string_view>

namespace imageloader {

namespace {

constexpr const char* allowedProtocols = "http,https,file";
// A remote server may redirect to another server, never to a local file.
constexpr const char* allowedRedirectProtocols = "http,https";

struct Request {
    std::weak_ptr<ui::ImageView> view;
    std::string url;
    std::atomic<bool> cancelled{false};
};

// Whether the text is an absolute URL of an allowed scheme. Checked up front so that a text
// without a scheme is never guessed into a web address.
bool isLoadable(const std::string& text)
{
    if (text.empty())
        return false;
    CURLU* url = curl_url();
    if (!url)
        return false;
    bool loadable = false;
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
            const std::string_view s(scheme);
            loadable = s == "http" || s == "https" || s == "file";
        }
        curl_free(scheme);
    }
    curl_url_cleanup(url);
    return loadable;
}

struct Transfer {
    Request* request;
    std::string bytes;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // The size limit also holds for bodies that announce no length.
    if (transfer->request->cancelled.load() || transfer->bytes.size() + length > ImageLoader::maxBytes)
        return CURL_WRITEFUNC_ERROR;
    transfer->bytes.append(data, length);
    return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* request = static_cast<const Request*>(user);
    // Non-zero aborts the transfer.
    return request->cancelled.load() || request->view.expired() ? 1 : 0;
}

// The body of a successful transfer, none on any failure or cancellation.
std::optional<std::string> fetch(Request& request)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
    Transfer transfer{&request, {}};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowedProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, allowedRedirectProtocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, ImageLoader::maxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ImageLoader::connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, ImageLoader::totalTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, ImageLoader::lowSpeedTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ImageLoader::maxBytes));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || request.cancelled.load())
        return std::nullopt;
    return std::move(transfer.bytes);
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

ImageLoader& ImageLoader::shared()
{
    // Never destroyed: transfers may still run while the process exits.
    static ImageLoader* loader = new ImageLoader;
    return *loader;
}

ImageLoader::ImageLoader()
    : m_state(std::make_shared<State>()), m_queue("image-loader", dispatch::QualityOfService::utility, 0)
{
    static dispatch::Once once;
    once.call([] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ImageLoader::~ImageLoader()
{
    for (auto& [view, request] : m_state->requests)
        request->cancelled = true;
    m_state->requests.clear();
    // m_queue's destructor then waits for the aborted transfers.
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
    }
    view->setImage(nullptr);
    if (!url || !isLoadable(*url))
        return;

    auto request = std::make_shared<Request>();
    request->view = view;
    request->url = *url;
    m_state->requests.emplace(key, request);
    m_queue.async([weakState = std::weak_ptr<State>(m_state), request, key] {
        std::shared_ptr<ui::Image> image;
        if (auto bytes = fetch(*request))
            image = ui::Image::fromData(*bytes);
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
