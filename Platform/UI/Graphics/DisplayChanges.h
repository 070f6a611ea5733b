#pragma once

#include <atomic>
#include <cstdint>

namespace ui {

// Counts the changes to what the screen shows: a view's geometry, place in the tree, alpha,
// hidden flag, background, a request to draw or lay out again, a layer's looks, an animation's
// start and end, the screen's metrics. A window system composes a frame only after the count
// moved (or for a reason of its own, such as an expose), so an idle screen costs nothing.
class DisplayChanges {
public:
    static void note() { s_count.fetch_add(1, std::memory_order_relaxed); }
    static std::uint64_t count() { return s_count.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<std::uint64_t> s_count{0};
};

} // namespace ui
