#include "Platform/UI/Graphics/Image.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/ImageContext.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ui {

namespace {

constexpr bool littleEndian = std::endian::native == std::endian::little;
// Largest decompressed chunk libpng may allocate (ICC profiles), and how many ancillary chunks it
// keeps. A larger declared chunk length only draws a warning: libpng still allocates (and
// clears) that much before reading, so the chunks are first checked against the bytes.
constexpr png_alloc_size_t maxPNGChunkBytes = 8u << 20;
constexpr png_uint_32 maxPNGCachedChunks = 128;
// Metadata chunks libpng would read into memory of their declared size, none of which the
// pixels depend on: skipped unread.
constexpr png_byte ignoredPNGChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0eXIf";
// libjpeg's working memory (coefficient buffers of progressive images) beyond the pixels.
constexpr long maxJPEGWorkingBytes = static_cast<long>(2 * Image::maxDecodedBytes);

const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

double sanitizedScale(double scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Whether an image of this size may be decoded: checked on the header, before pixels exist.
bool acceptableSize(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= static_cast<std::uint64_t>(Image::maxDimension) &&
           height <= static_cast<std::uint64_t>(Image::maxDimension) && width * height * 4 <= Image::maxDecodedBytes;
}

cairo_surface_t* createSurface(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    return surface;
}

// Straight to premultiplied alpha, in place; the words are already 0xAARRGGBB.
void premultiply(cairo_surface_t* surface)
{
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = row[x];
            const std::uint32_t a = word >> 24;
            if (a == 255)
                continue;
            const auto scaled = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (scaled((word >> 16) & 0xFF) << 16) | (scaled((word >> 8) & 0xFF) << 8) |
                     scaled(word & 0xFF);
        }
    }
}

// --- PNG (libpng) ----------------------------------------------------------------------------
// libpng reports errors by longjmp. Everything that outlives a jump lives in the state, owned by
// the caller of the function that calls setjmp, and no frame that a jump crosses holds objects
// with destructors.

struct PNGState {
    const unsigned char* data{nullptr};
    std::size_t size{0};
    std::size_t offset{0};
    png_structp png{nullptr};
    png_infop info{nullptr};
    cairo_surface_t* surface{nullptr};
    std::vector<png_bytep> rows;
    bool hasAlpha{false};
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<PNGState*>(png_get_io_ptr(png));
    if (length > state->size - state->offset)
        png_error(png, "truncated");
    std::memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Whether every chunk, from the signature up to IEND, lies within the bytes: its declared
// length, with its length, type and CRC fields, fits in what remains.
bool pngChunksFit(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t offset = sizeof pngSignature;
    while (bytes.size() - offset >= 12) {
        const std::size_t length = (static_cast<std::size_t>(data[offset]) << 24) |
                                   (static_cast<std::size_t>(data[offset + 1]) << 16) |
                                   (static_cast<std::size_t>(data[offset + 2]) << 8) | data[offset + 3];
        if (length > bytes.size() - offset - 12)
            return false;
        const bool end = std::memcmp(data + offset + 4, "IEND", 4) == 0;
        offset += 12 + length;
        if (end)
            return true;
    }
    return false; // cut short, inside a chunk or before IEND
}

bool decodePNG(PNGState& s)
{
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_read_fn(s.png, &s, pngRead);
    png_set_user_limits(s.png, Image::maxDimension, Image::maxDimension);
    png_set_chunk_malloc_max(s.png, maxPNGChunkBytes);
    png_set_chunk_cache_max(s.png, maxPNGCachedChunks);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, ignoredPNGChunks, sizeof ignoredPNGChunks / 5);
    png_read_info(s.png, s.info);

    const png_uint_32 width = png_get_image_width(s.png, s.info);
    const png_uint_32 height = png_get_image_height(s.png, s.info);
    if (!acceptableSize(width, height))
        return false;

    const int colorType = png_get_color_type(s.png, s.info);
    const int bitDepth = png_get_bit_depth(s.png, s.info);
    if (bitDepth == 16)
        png_set_scale_16(s.png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(s.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(s.png);
    s.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(s.png);
        s.hasAlpha = true;
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s.png);
    // Native 0xAARRGGBB words: B, G, R, A in memory on little-endian machines, A, R, G, B else.
    if constexpr (littleEndian) {
        png_set_bgr(s.png);
        png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(s.png);
        png_set_filler(s.png, 0xFF, PNG_FILLER_BEFORE);
    }
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != static_cast<png_size_t>(width) * 4)
        return false;

    s.surface = createSurface(static_cast<int>(width), static_cast<int>(height));
    if (!s.surface)
        return false;
    unsigned char* pixels = cairo_image_surface_get_data(s.surface);
    const int stride = cairo_image_surface_get_stride(s.surface);
    s.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        s.rows[y] = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    png_read_image(s.png, s.rows.data());
    png_read_end(s.png, nullptr); // a file cut short is refused, even past its pixels
    return true;
}

cairo_surface_t* decodePNG(std::string_view bytes)
{
    if (!pngChunksFit(bytes))
        return nullptr;
    PNGState s;
    s.data = reinterpret_cast<const unsigned char*>(bytes.data());
    s.size = bytes.size();
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!s.png)
        return nullptr;
    s.info = png_create_info_struct(s.png);
    const bool decoded = s.info && decodePNG(s);
    png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    if (!decoded) {
        cairo_surface_destroy(s.surface);
        return nullptr;
    }
    if (s.hasAlpha)
        premultiply(s.surface);
    return s.surface;
}

// --- JPEG (libjpeg) --------------------------------------------------------------------------
// Errors and warnings (corrupt or missing data) both end the decode by longjmp, with the same
// rules as for PNG above.

struct JPEGState {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    cairo_surface_t* surface{nullptr};
    std::vector<JSAMPLE> cmykRow;
};

// The scans of a JPEG, counted on its markers without decoding: entropy-coded data runs from
// a start-of-scan header to the next marker that is neither stuffing (FF 00) nor a restart.
int countJPEGScans(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    int scans = 0;
    std::size_t i = 2; // after the start of image
    while (i + 1 < size) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        const unsigned char code = data[i + 1];
        if (code == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7) || code == 0x01) {
            i += 2;
            continue;
        }
        if (code == 0xD9) // end of image
            break;
        if (i + 3 >= size)
            break;
        const std::size_t length = (static_cast<std::size_t>(data[i + 2]) << 8) | data[i + 3];
        if (code == 0xDA && ++scans > Image::maxJPEGScans)
            break;
        i += 2 + length; // then through the scan's data, if any, byte by byte
    }
    return scans;
}

JPEGState& jpegState(j_common_ptr cinfo)
{
    return *static_cast<JPEGState*>(cinfo->client_data);
}

void jpegError(j_common_ptr cinfo)
{
    std::longjmp(jpegState(cinfo).jump, 1);
}

void jpegMessage(j_common_ptr cinfo, int level)
{
    if (level < 0) // a warning: corrupt or truncated data
        std::longjmp(jpegState(cinfo).jump, 1);
}

void jpegProgress(j_common_ptr cinfo)
{
    // The scans were counted before decoding; this holds the limit should libjpeg see more.
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > Image::maxJPEGScans)
        std::longjmp(jpegState(cinfo).jump, 1);
}

// Adobe CMYK (stored inverted) to native 0xAARRGGBB words.
void cmykToARGB(const JSAMPLE* in, std::uint32_t* out, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        const std::uint32_t k = in[3];
        const auto channel = [k](std::uint32_t c) { return (c * k + 127) / 255; };
        out[x] = 0xFF000000u | (channel(in[0]) << 16) | (channel(in[1]) << 8) | channel(in[2]);
    }
}

bool decodeJPEG(JPEGState& s, std::string_view bytes)
{
    if (setjmp(s.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.mem->max_memory_to_use = maxJPEGWorkingBytes;
    s.cinfo.progress = &s.progress;
    jpeg_mem_src(&s.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!acceptableSize(s.cinfo.image_width, s.cinfo.image_height) || countJPEGScans(bytes) > Image::maxJPEGScans)
        return false;

    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    s.cinfo.out_color_space = cmyk ? JCS_CMYK : littleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    // Reads every scan of a multi-scan image; the pixels come after.
    jpeg_start_decompress(&s.cinfo);
    const JDIMENSION width = s.cinfo.output_width;
    const JDIMENSION height = s.cinfo.output_height;
    if (!acceptableSize(width, height) || s.cinfo.output_components != 4)
        return false;

    s.surface = createSurface(static_cast<int>(width), static_cast<int>(height));
    if (!s.surface)
        return false;
    if (cmyk)
        s.cmykRow.resize(static_cast<std::size_t>(width) * 4);
    unsigned char* pixels = cairo_image_surface_get_data(s.surface);
    const int stride = cairo_image_surface_get_stride(s.surface);
    while (s.cinfo.output_scanline < height) {
        unsigned char* row = pixels + static_cast<std::ptrdiff_t>(s.cinfo.output_scanline) * stride;
        JSAMPROW target = cmyk ? s.cmykRow.data() : row;
        if (jpeg_read_scanlines(&s.cinfo, &target, 1) != 1)
            return false;
        if (cmyk)
            cmykToARGB(s.cmykRow.data(), reinterpret_cast<std::uint32_t*>(row), width);
    }
    jpeg_finish_decompress(&s.cinfo); // a file cut short is refused, even past its pixels
    return true;
}

cairo_surface_t* decodeJPEG(std::string_view bytes)
{
    JPEGState s;
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = jpegError;
    s.errors.emit_message = jpegMessage;
    s.progress.progress_monitor = jpegProgress;
    s.cinfo.client_data = &s;
    const bool decoded = decodeJPEG(s, bytes);
    jpeg_destroy_decompress(&s.cinfo);
    if (!decoded) {
        cairo_surface_destroy(s.surface);
        return nullptr;
    }
    return s.surface;
}

// The bytes of a regular file of at most `limit` bytes. Opened non-blocking so that a FIFO
// cannot hold the caller, and refused unless it is a regular file.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t limit)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info{};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= limit) {
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        bool failed = false;
        // The file may change while it is read: never past the limit, never past its size then.
        while (done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (!failed) {
            content.resize(done);
            bytes = std::move(content);
        }
    }
    ::close(fd);
    return bytes;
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
    cairo_surface_t* surface = createSurface(pixelWidth, pixelHeight);
    if (!surface)
        return nullptr;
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
    cairo_surface_t* surface = nullptr;
    if (bytes.size() >= sizeof pngSignature && std::memcmp(bytes.data(), pngSignature, sizeof pngSignature) == 0)
        surface = decodePNG(bytes);
    else if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
             static_cast<unsigned char>(bytes[2]) == 0xFF)
        surface = decodeJPEG(bytes);
    if (!surface)
        return nullptr;
    cairo_surface_mark_dirty(surface);
    cairo_surface_flush(surface);
    return std::shared_ptr<Image>(new Image(surface, scale));
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale)
{
    const auto bytes = readRegularFile(path, maxFileBytes);
    return bytes ? fromData(*bytes, scale) : nullptr;
}

std::shared_ptr<Image> Image::named(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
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
