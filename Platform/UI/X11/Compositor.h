#pragma once

#include "Platform/UI/Graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class View;

// Composes a view tree into a frame buffer, giving the pixels Snapshot draws, the way a phone's
// compositor does: each view's drawing (background and drawRect content, and its border apart)
// is kept in a surface of its own at the buffer's scale, and is drawn again only when the view
// needs display or its size, scale, sub-pixel position, bounds origin, background, corner
// radius, clipping or border changed. A frame puts the kept surfaces together in tree order
// with each view's alpha, hidden flag and clipping, and only where something changed: the old
// and new pixels of views that moved, faded, appeared, went or drew again, and where views
// whose drawing order changed overlap. So a fade or a move never draws text or paths again.
// Main thread only.
class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // The frame buffer: cairo's premultiplied 32-bit ARGB pixels, `stride` bytes a row, owned
    // by the caller; `scale` pixels per point. The next compose() composes all of it.
    void setTarget(unsigned char* pixels, int width, int height, int stride, double scale);

    // Brings the buffer up to date with `root`'s tree (its top-left at the buffer's origin,
    // laid out by the caller) and returns the rectangles, in whole pixels, that changed; none
    // when the picture is the same. `everything` composes the whole buffer again.
    std::vector<Rect> compose(View& root, bool everything = false);

    // Views' drawings (content or border) made so far.
    std::uint64_t drawings() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ui
