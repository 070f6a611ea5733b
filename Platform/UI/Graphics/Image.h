#pragma once

#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Graphics/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// A bitmap: pixels (cairo ARGB32, premultiplied alpha, native-endian 0xAARRGGBB words) at a
// scale; its size in points is the pixel size divided by the scale. Images are not changed
// once made (a tinted copy is a new image), so they may be shared across threads.
class Image {
public:
    // Names of resources are looked up as Resources/<name>.png, <name>@2x.png, <name>@3x.png.
    static constexpr const char* resourceExtension = "png";

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A fully transparent image of the pixel size (nullptr for an empty or too large size).
    static std::shared_ptr<Image> make(int pixelWidth, int pixelHeight, double scale = 1);
    // Adopts an ARGB32 image surface (takes a reference of its own); nullptr for anything else.
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale = 1);
    // Limits for decoding untrusted bytes. The header is read first, and an image whose
    // decoded pixels would pass `maxDecodedBytes`, with a side of 0 or above `maxDimension`, is
    // refused before any pixel memory is allocated; a JPEG with more than `maxJPEGScans` scans
    // is refused as it is read. A PNG with a chunk that runs past the end of the bytes is
    // refused before it is decoded, and its text and other metadata chunks are skipped unread,
    // so that no chunk costs more memory than the bytes hold.
    static constexpr std::size_t maxDecodedBytes = 64u << 20; // ARGB32, about 4096 x 4096
    static constexpr int maxDimension = 32767;                // cairo's limit
    static constexpr int maxJPEGScans = 32;
    // Files larger than this are not read.
    static constexpr std::size_t maxFileBytes = 64u << 20;

    // Decodes PNG (libpng) or JPEG (libjpeg) bytes; nullptr when they cannot be decoded, are
    // corrupt or truncated (a decoder warning counts as a failure), or pass the limits above.
    static std::shared_ptr<Image> fromData(std::string_view bytes, double scale = 1);
    // Reads a regular file of at most `maxFileBytes` (opened non-blocking, so a FIFO or a device
    // is refused at once) and decodes it. A path containing a NUL character is refused.
    static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 1);
    // The named image resource of the main bundle, nullptr when there is none. The variant for
    // the main screen's scale is preferred (plain at 1, @2x at 2, @3x at 3), then the others,
    // highest scale first; an @Nx file gets scale N. A name containing a NUL is refused.
    static std::shared_ptr<Image> named(std::string_view name);

    double scale() const { return m_scale; }
    Size size() const;
    int pixelWidth() const;
    int pixelHeight() const;

    // The premultiplied ARGB word at a pixel (0 outside the image).
    std::uint32_t pixel(int x, int y) const;
    // The colour at a pixel with alpha divided out (components 0..1; clear outside the image).
    Color colorAt(int x, int y) const;

    // A copy with every pixel's colour replaced by `tint`, keeping the pixel's alpha (times the
    // tint's alpha).
    std::shared_ptr<Image> withTint(const Color& tint) const;
    std::shared_ptr<Image> withWhiteTint() const;

    // Writes the pixels as a PNG file; false on failure.
    bool writePNG(const std::string& path) const;
    // Draws stretched into the rectangle of GraphicsContext::current() (nothing without one).
    void drawInRect(const Rect& rect) const;

private:
    // The drawing code reads the pixels through cairo; only an image context writes them, into
    // an image it has just made and not yet handed out.
    friend class GraphicsContext;
    friend class ImageContext;

    Image(cairo_surface_t* surface, double scale);
    cairo_surface_t* surface() const { return m_surface; }

    cairo_surface_t* m_surface{nullptr};
    double m_scale{1};
};

} // namespace ui
