#include "Platform/UI/Graphics/Image.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/ImageContext.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// The decoder is compiled here, private to this file, for PNG and JPEG only.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#if __has_include(<stb/stb_image.h>)
#include <stb/stb_image.h>
#else
#include <stb_image.h>
#endif
#pragma GCC diagnostic pop

namespace ui {

namespace {

// cairo's limit for image surfaces.
constexpr int maxDimension = 32767;

double sanitizedScale(double scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

} // namespace

Image::Image(cairo_surface_t* surface, double scale) : m_surface(surface), m_scale(sanitizedScale(scale)) {}

Image::~Image()
{
    cairo_surface_destroy(m_surface);
}

std::shared_ptr<Image> Image::make(int pixelWidth, int pixelHeight, double scale)
{
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > maxDimension || pixelHeight > maxDimension)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<Image>(new Image(surface, scale));
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    return std::shared_ptr<Image>(new Image(cairo_surface_reference(surface), scale));
}

std::shared_ptr<Image> Image::fromData(std::string_view bytes, double scale)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());

    // Look at the header first so an oversized image is refused before anything is allocated.
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        return nullptr;
    if (width <= 0 || height <= 0 || width > maxDimension || height > maxDimension)
        return nullptr;

    stbi_uc* rgba = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!rgba)
        return nullptr;
    auto image = make(width, height, scale);
    if (image) {
        cairo_surface_t* surface = image->m_surface;
        cairo_surface_flush(surface);
        unsigned char* out = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * stride);
            const stbi_uc* in = rgba + static_cast<std::ptrdiff_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, in += 4) {
                const std::uint32_t a = in[3];
                const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                row[x] = (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) | premultiply(in[2]);
            }
        }
        cairo_surface_mark_dirty(surface);
        cairo_surface_flush(surface);
    }
    stbi_image_free(rgba);
    return image;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return fromData(bytes, scale);
}

std::shared_ptr<Image> Image::named(std::string_view name)
{
    if (name.empty())
        return nullptr;
    const int screenScale = std::clamp(static_cast<int>(std::lround(ImageContext::mainScreenScale())), 1, 3);
    std::vector<int> scales{screenScale};
    for (int s : {3, 2, 1})
        if (s != screenScale)
            scales.push_back(s);
    for (int s : scales) {
        std::string file(name);
        if (s > 1)
            file += "@" + std::to_string(s) + "x";
        if (auto path = foundation::Bundle::main().urlForResource(file, resourceExtension))
            return fromFile(*path, s);
    }
    return nullptr;
}

Size Image::size() const
{
    return {pixelWidth() / m_scale, pixelHeight() / m_scale};
}

int Image::pixelWidth() const
{
    return cairo_image_surface_get_width(m_surface);
}

int Image::pixelHeight() const
{
    return cairo_image_surface_get_height(m_surface);
}

std::uint32_t Image::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return 0;
    // No flush: nothing draws into an image once it is made, so reads need no synchronisation.
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    std::uint32_t word = 0;
    std::memcpy(&word, data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4, sizeof word);
    return word;
}

Color Image::colorAt(int x, int y) const
{
    const std::uint32_t word = pixel(x, y);
    const double a = (word >> 24) & 0xFF;
    if (a == 0)
        return Color::clear();
    const auto component = [a](std::uint32_t c) { return std::min(1.0, c / a); };
    return {component((word >> 16) & 0xFF), component((word >> 8) & 0xFF), component(word & 0xFF), a / 255.0};
}

std::shared_ptr<Image> Image::withTint(const Color& tint) const
{
    auto tinted = make(pixelWidth(), pixelHeight(), m_scale);
    if (!tinted)
        return nullptr;
    cairo_t* cr = cairo_create(tinted->m_surface);
    cairo_set_source_rgba(cr, tint.red, tint.green, tint.blue, tint.alpha);
    cairo_mask_surface(cr, m_surface, 0, 0);
    cairo_destroy(cr);
    cairo_surface_flush(tinted->m_surface);
    return tinted;
}

std::shared_ptr<Image> Image::withWhiteTint() const
{
    return withTint(Color::white());
}

bool Image::writePNG(const std::string& path) const
{
    return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Image::drawInRect(const Rect& rect) const
{
    if (auto* context = GraphicsContext::current())
        context->drawImage(*this, rect);
}

} // namespace ui
