#pragma once

#include "Platform/Dispatch/Queue.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ImageView;
}

namespace imageloader {

// Sets image views' images from URLs. A request cancels the same image view's earlier request
// that is still in flight and clears the view's image at once; with a URL it fetches the bytes
// off the main thread (file:, http: and https: only), decodes them (PNG, JPEG) and sets the
// image on the main thread. Without a URL it only clears. A request that fails (a text that is
// no such URL, a transfer error, an HTTP error status, bytes that are no image) leaves the view
// empty and logs nothing. A transfer whose image view is gone is given up.
//
// Thread contract: `setImage` and `pendingRequests` are main-thread only.
class ImageLoader {
public:
    static ImageLoader& shared();

    ImageLoader();
    // Cancels what is in flight and waits for the transfers to stop.
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    void setImage(const std::shared_ptr<ui::ImageView>& view, const std::optional<std::string>& url);

    // Requests started and not yet finished, failed or cancelled.
    std::size_t pendingRequests() const;

    // Transfer limits.
    static constexpr long connectTimeoutSeconds = 10;
    static constexpr long lowSpeedTimeoutSeconds = 20; // below 1 byte/s for this long
    static constexpr long totalTimeoutSeconds = 60;
    static constexpr long maxRedirects = 5;
    static constexpr std::size_t maxBytes = 64u << 20;

    struct State; // shared with transfers and main-queue work

private:
    std::shared_ptr<State> m_state;
    dispatch::ConcurrentQueue m_queue;
};

// ImageLoader::shared().setImage(view, url).
void setImage(const std::shared_ptr<ui::ImageView>& view, const std::optional<std::string>& url);

} // namespace imageloader
