#pragma once

#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/Geometry.h"

#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image;

// A bitmap drawing destination of a size in points at a scale, starting fully transparent
// (`opaque` starts it opaque black instead). `begin()` makes its context current on this thread,
// `end()` takes it off again (also done by the destructor); `image()` is a copy of the pixels
// drawn so far.
class ImageContext {
public:
    // A scale of 0 (or less) means the main screen's scale. The pixel size is the point size
    // times the scale, rounded up; an empty size gives no pixels and no image.
    explicit ImageContext(Size size, double scale = 0, bool opaque = false);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    void begin();
    void end();
    bool isBegun() const { return m_begun; }

    GraphicsContext& context() { return *m_context; }
    double scale() const { return m_scale; }
    Size size() const { return m_size; }

    // nullptr when the context has no pixels.
    std::shared_ptr<Image> image() const;

    // The main screen's scale, used for a scale of 0. Read from Screen on the main thread; other
    // threads get the value last read there (1 before any).
    static double mainScreenScale();

private:
    Size m_size{};
    double m_scale{1};
    cairo_surface_t* m_surface{nullptr};
    cairo_t* m_cr{nullptr};
    std::unique_ptr<GraphicsContext> m_context;
    bool m_begun{false};
};

} // namespace ui
