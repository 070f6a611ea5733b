/*
 * Makes an ARGB32 cairo surface whose pixel size is the point size times the scale, and wraps it
 * in a GraphicsContext drawn in points. `begin()` pushes that context as current and `end()`
 * removes it; the destructor ends before freeing anything. `image()` copies the pixels into a new
 * Image.
 */
#include "Platform/UI/Graphics/ImageContext.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/Screen.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <atomic>

namespace ui {

namespace {

// Equal to Image::maxDimension, so every size pixelsFor accepts is one Image::make also accepts.
constexpr int maxDimension = 32767;

std::atomic<double> s_lastScreenScale{1.0};

int pixelsFor(double points, double scale)
{
    // The small offset absorbs floating-point noise: 0.07 points at scale 100 gives
    // 7.000000000000001, which becomes 7 pixels rather than 8.
    const double pixels = std::ceil(points * scale - 1e-9);
    if (!std::isfinite(pixels) || pixels <= 0)
        return 0;
    // Too large gives -1 and empty or non-finite gives 0; the constructor turns both into a 0 x 0
    // surface.
    return pixels > maxDimension ? -1 : static_cast<int>(pixels);
}

} // namespace

double ImageContext::mainScreenScale()
{
    if (dispatch::RunLoop::isMainThread()) {
        const double scale = Screen::main().scale();
        s_lastScreenScale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    }
    return s_lastScreenScale;
}

ImageContext::ImageContext(Size size, double scale, bool opaque)
    : m_size(size), m_scale(std::isfinite(scale) && scale > 0 ? scale : mainScreenScale())
{
    int width = pixelsFor(size.width, m_scale);
    int height = pixelsFor(size.height, m_scale);
    // A 0 x 0 surface still has a working cairo context, so drawing does nothing, and image()
    // returns nullptr because Image::make refuses a zero size.
    if (width <= 0 || height <= 0)
        width = height = 0; // no pixels: drawing goes nowhere and there is no image
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    m_cr = cairo_create(m_surface);
    cairo_scale(m_cr, m_scale, m_scale);
    if (opaque && width > 0) {
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        cairo_paint(m_cr);
    }
    m_context = std::make_unique<GraphicsContext>(m_cr);
}

ImageContext::~ImageContext()
{
    // Removes the context from the current stack before it is destroyed.
    end();
    m_context.reset();
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void ImageContext::begin()
{
    if (m_begun)
        return;
    GraphicsContext::push(*m_context);
    m_begun = true;
}

void ImageContext::end()
{
    if (!m_begun)
        return;
    GraphicsContext::remove(*m_context);
    m_begun = false;
}

std::shared_ptr<Image> ImageContext::image() const
{
    const int width = cairo_image_surface_get_width(m_surface);
    const int height = cairo_image_surface_get_height(m_surface);
    auto image = Image::make(width, height, m_scale);
    if (!image)
        return nullptr;
    cairo_surface_flush(m_surface);
    cairo_surface_t* copy = image->surface();
    cairo_surface_flush(copy);
    const int stride = cairo_image_surface_get_stride(m_surface);
    // Both surfaces are ARGB32 with the same width, so their strides match and one block copy
    // covers every row.
    std::memcpy(cairo_image_surface_get_data(copy), cairo_image_surface_get_data(m_surface),
                static_cast<std::size_t>(stride) * height);
    // The pixels were written behind cairo's back, so the surface is marked dirty.
    cairo_surface_mark_dirty(copy);
    cairo_surface_flush(copy);
    return image;
}

} // namespace ui
