#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ImageView;
}

namespace imageloader {

class TransferThread;
class WorkerPool;

// Sets image views' images from URLs. A request cancels the same image view's earlier request
// that is still in flight and clears the view's image at once; with a URL it fetches the bytes
// off the main thread (file:, http: and https: only), decodes them (PNG, JPEG, within
// ui::Image's limits) and sets the image on the main thread. Without a URL it only clears. A
// request that fails (a text that is no such URL or holds a NUL, a transfer error, an HTTP error
// status, a body past `maxBytes`, a file: URL naming anything but a regular file, bytes that are
// no image) leaves the view empty and logs nothing. A transfer whose image view is gone is given
// up, and a request cancelled before its decoding starts is never decoded.
//
// HTTP(S) transfers all run on one transfer thread, a few at a time per server, so that a stalled
// server delays only its own images (see TransferThread); file: URLs are read by the loader itself
// (never blocking on a FIFO or a device) and every decode runs on a pool of `decodeWorkers`
// threads, so that many requests at once multiply neither the threads nor the decoded memory.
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
    // Decodes (file reads included) started so far; any thread.
    std::size_t decodesStarted() const { return m_decodes->load(); }

    // Transfer limits.
    static constexpr long connectTimeoutSeconds = 10;
    static constexpr long lowSpeedTimeoutSeconds = 20; // below 1 byte/s for this long
    static constexpr long totalTimeoutSeconds = 60;
    static constexpr long maxRedirects = 5;
    static constexpr std::size_t maxBytes = 64u << 20;
    static constexpr std::size_t decodeWorkers = 2;

    struct State; // shared with transfers and main-queue work

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<std::atomic<std::size_t>> m_decodes{std::make_shared<std::atomic<std::size_t>>(0)};
    // Destroyed in reverse: transfers first, as their completions hand work to the pool.
    std::unique_ptr<WorkerPool> m_pool;
    std::unique_ptr<TransferThread> m_transfers;
};

// ImageLoader::shared().setImage(view, url).
void setImage(const std::shared_ptr<ui::ImageView>& view, const std::optional<std::string>& url);

} // namespace imageloader
