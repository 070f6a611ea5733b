#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Graphics/Screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ui;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 4x2 point image: left half opaque red, right half blue at alpha 0.5, drawn at `scale`.
std::shared_ptr<Image> sample(double scale = 1)
{
    ImageContext ctx({4, 2}, scale);
    ctx.begin();
    auto* g = GraphicsContext::current();
    g->setFillColor(Color{1, 0, 0, 1});
    g->fillRect({0, 0, 2, 2});
    g->setFillColor(Color{0, 0, 1, 0.5});
    g->fillRect({2, 0, 2, 2});
    return ctx.image();
}

std::string pngBytes(const Image& image)
{
    const fs::path file = fs::temp_directory_path() / ("image-" + std::to_string(::getpid()) + ".png");
    EXPECT_TRUE(image.writePNG(file.string()));
    std::string bytes = readFile(file);
    fs::remove(file);
    return bytes;
}

TEST(ImageTest, PNGRoundTripKeepsPixelsAndAlpha)
{
    const auto original = sample();
    const auto decoded = Image::fromData(pngBytes(*original));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 4);
    EXPECT_EQ(decoded->pixelHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(decoded->pixel(x, y), original->pixel(x, y)) << x << "," << y;
    EXPECT_EQ(decoded->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(decoded->pixel(3, 1), 0x80000080u); // premultiplied
    EXPECT_NEAR(decoded->colorAt(3, 1).blue, 1.0, 1e-9);
    EXPECT_EQ(decoded->pixel(4, 0), 0u); // outside
    EXPECT_EQ(decoded->pixel(-1, 0), 0u);
}

// One colour (`components` bytes: RGB, or CMYK as Adobe stores it, inverted) at full quality,
// written by libjpeg; progressive with libjpeg's own scan script (10 scans).
std::string jpegBytes(int width, int height, const std::vector<unsigned char>& colour, bool progressive)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = static_cast<int>(colour.size());
    cinfo.in_color_space = colour.size() == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), colour.begin(), colour.end());
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

TEST(ImageTest, DecodesJPEG)
{
    const struct {
        const char* name;
        std::vector<unsigned char> colour;
        bool progressive;
    } cases[] = {
        {"baseline", {255, 128, 0}, false},
        {"progressive", {255, 128, 0}, true},
        {"CMYK", {255, 128, 0, 255}, false}, // inverted: no cyan, half magenta, full yellow, no black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = jpegBytes(16, 8, c.colour, c.progressive);
        ASSERT_FALSE(jpeg.empty());
        const auto image = Image::fromData(jpeg, 2);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (Size{8, 4}));
        const Color colour = image->colorAt(11, 5);
        EXPECT_NEAR(colour.red, 1.0, 0.03);
        EXPECT_NEAR(colour.green, 0.5, 0.03);
        EXPECT_NEAR(colour.blue, 0.0, 0.03);
        EXPECT_EQ(colour.alpha, 1.0);
    }
}

TEST(ImageTest, UndecodableBytesGiveNoImage)
{
    std::string png = pngBytes(*sample());
    std::string oversized = png;
    // IHDR width (bytes 16..19, big-endian) patched to 40000: refused before decoding.
    oversized[16] = 0, oversized[17] = 0, oversized[18] = static_cast<char>(0x9C), oversized[19] = 0x40;
    const std::string cases[] = {
        "",
        "not an image at all",
        png.substr(0, 8),              // signature only
        png.substr(0, png.size() / 2), // truncated data
        oversized,
        std::string("\xFF\xD8\xFF\xE0garbage", 12), // JPEG marker, nothing behind it
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Image::fromData(cases[i]), nullptr) << "case " << i;
    EXPECT_EQ(Image::fromFile("/nonexistent/file.png"), nullptr);
}

TEST(ImageTest, WhiteTintKeepsAlphaAndLeavesOriginal)
{
    const auto original = sample(2);
    const auto tinted = original->withWhiteTint();
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->scale(), 2);
    EXPECT_EQ(tinted->size(), original->size());
    for (int y = 0; y < tinted->pixelHeight(); ++y)
        for (int x = 0; x < tinted->pixelWidth(); ++x) {
            const std::uint32_t a = original->pixel(x, y) >> 24;
            EXPECT_EQ(tinted->pixel(x, y), (a << 24) | (a << 16) | (a << 8) | a) << x << "," << y;
        }
    EXPECT_EQ(original->pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(original->withTint(Color{0, 1, 0, 1})->pixel(7, 3), 0x80008000u);
}

TEST(ImageTest, MakeAndSize)
{
    const auto image = Image::make(30, 15, 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{10, 5}));
    EXPECT_EQ(image->pixel(29, 14), 0u);
    EXPECT_EQ(Image::make(0, 5), nullptr);
    EXPECT_EQ(Image::make(40000, 1), nullptr);
    EXPECT_EQ(Image::make(4, 4, 0)->scale(), 1); // a scale of 0 is read as 1
}

// A package with Resources/icons/{both.png, both@2x.png, both@3x.png, plain.png, retina@3x.png}.
class NamedImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("named-image-" + std::to_string(::getpid()));
        fs::create_directories(m_root / "Resources" / "icons");
        write("icons/both.png", 1);
        write("icons/both@2x.png", 2);
        write("icons/both@3x.png", 3);
        write("icons/plain.png", 1);
        write("icons/retina@3x.png", 3);
        std::ofstream(m_root / "Resources" / "icons" / "broken.png") << "not a png";
        foundation::Bundle::setMainPath(m_root.string());
    }
    void TearDown() override
    {
        foundation::Bundle::setMainPath(std::nullopt);
        Screen::main().reset();
        fs::remove_all(m_root);
    }
    // A 2x2 point image at `scale`.
    void write(const std::string& name, int scale)
    {
        ImageContext ctx({2, 2}, scale);
        ASSERT_TRUE(ctx.image()->writePNG((m_root / "Resources" / name).string()));
    }
    fs::path m_root;
};

TEST_F(NamedImageTest, PicksTheVariantForTheScreenScale)
{
    struct Case {
        double screenScale;
        const char* name;
        double expectedScale; // 0: no image
    };
    const Case cases[] = {
        {1, "icons/both", 1}, {2, "icons/both", 2}, {3, "icons/both", 3},
        {2, "icons/plain", 1},  // only the plain file
        {1, "icons/retina", 3}, // only @3x
        {2, "icons/missing", 0},
        {2, "icons/broken", 0}, // present but undecodable
        {2, "", 0},
        {2, "../Resources/icons/both", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " @" + std::to_string(c.screenScale));
        Screen::main().setScale(c.screenScale);
        const auto image = Image::named(c.name);
        if (c.expectedScale == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), c.expectedScale);
        EXPECT_EQ(image->size(), (Size{2, 2}));
    }
    // A NUL ends nothing: the whole name is looked up, and no such name exists.
    Screen::main().setScale(2);
    EXPECT_TRUE(Image::named("icons/plain"));
    EXPECT_EQ(Image::named(std::string_view("icons/plain\0junk", 16)), nullptr);
    EXPECT_EQ(Image::named(std::string_view("icons/retina\0", 13)), nullptr);
}

// Files made by tests/fixtures/make_hostile_images.py.
fs::path hostile(const std::string& name)
{
    const char* fixtures = std::getenv("VELMORA_FIXTURES");
    return fs::path(fixtures ? fixtures : VELMORA_BINARY_DIR "/fixtures") / "hostile" / name;
}

// The process's peak resident memory in KiB.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Resets the peak to the current resident size and returns it.
long resetPeakKiB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return peakKiB();
}

TEST(ImageTest, DecodesThePNGAndJPEGKinds)
{
    const struct {
        const char* file;
        int width, height;
        std::uint32_t first, last; // pixels at (0, 0) and at the far corner
    } cases[] = {
        {"valid_rgba.png", 64, 48, 0xFF000040u, 0xC0C0C030u}, // straight alpha 192, premultiplied
        {"valid_gray16.png", 5, 3, 0xFF808080u, 0xFF808080u},
        {"valid_palette.png", 4, 4, 0x80800000u, 0x80800000u}, // palette with transparency
        {"valid_interlaced.png", 64, 48, 0xFF000040u, 0xC0C0C030u},
        {"valid_text.png", 64, 48, 0xFF000040u, 0xC0C0C030u}, // text and sPLT around the data
        {"valid_gray.jpg", 16, 16, 0xFF808080u, 0xFF808080u},
        {"valid_color.jpg", 24, 8, 0xFF808080u, 0xFF808080u},
        {"valid_progressive.jpg", 64, 64, 0xFF808080u, 0xFF808080u},
        {"scans32.jpg", 16, 16, 0xFF808080u, 0xFF808080u}, // at the scan limit
        {"limit4096.png", 4096, 4096, 0xFF000000u, 0xFF000000u}, // at the size limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto image = Image::fromFile(hostile(c.file).string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        EXPECT_EQ(image->pixel(0, 0), c.first);
        EXPECT_EQ(image->pixel(c.width - 1, c.height - 1), c.last);
    }
    // The same gradient, interlaced, among metadata chunks or with bytes after its end, gives the
    // same pixels.
    const auto plain = Image::fromFile(hostile("valid_rgba.png").string());
    ASSERT_TRUE(plain);
    const struct {
        const char* name;
        std::string bytes;
    } variants[] = {
        {"interlaced", readFile(hostile("valid_interlaced.png"))},
        {"text", readFile(hostile("valid_text.png"))},
        {"after the end", readFile(hostile("valid_rgba.png")) + std::string("\0\0\xFF\xFFjunk", 8)},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const auto image = Image::fromData(v.bytes);
        ASSERT_TRUE(image);
        int differing = 0;
        for (int y = 0; y < plain->pixelHeight(); ++y)
            for (int x = 0; x < plain->pixelWidth(); ++x)
                differing += image->pixel(x, y) != plain->pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST(ImageTest, HostileImagesAreRefusedWithoutTheirMemory)
{
    const char* files[] = {
        "wrap16.png", // 32767 x 16385 at 16 bits: a size that wraps at 32 bits
        "bomb16384.png", "bomb23170.png", "bomb30000.png",
        "bomb16384.jpg", "bomb23170.jpg", "bomb30000.jpg",
        "wide40000.png", "wide40000.jpg", "zero_height.png", "over4096.png",
        "huffman_too_many.jpg", "huffman_oversubscribed.jpg", "huffman_count_past_end.jpg",
        "huffman_missing_table.jpg", "huffman_bad_code.jpg",
        "truncated_rgba_signature.png", "truncated_rgba_header.png", "truncated_rgba_half.png",
        "truncated_rgba_end.png", "truncated_color_signature.jpg", "truncated_color_header.jpg",
        "truncated_color_half.jpg", "truncated_color_end.jpg", "truncated_progressive_signature.jpg",
        "truncated_progressive_header.jpg", "truncated_progressive_half.jpg", "truncated_progressive_end.jpg",
        "scans33.jpg", "scans64.jpg", "scans64_4000.jpg",
        // 44 bytes each, a metadata chunk declaring 2 GiB; and image data declaring more than
        // the file holds.
        "chunk_tEXt_2g.png", "chunk_zTXt_2g.png", "chunk_iTXt_2g.png", "chunk_sPLT_2g.png",
        "chunk_pCAL_2g.png", "chunk_sCAL_2g.png", "chunk_past_end.png",
    };
    // A few MiB for the decoder's own tables; the smallest bomb alone would take 1 GiB.
    constexpr long allowedGrowthKiB = 4 * 1024;
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string bytes = readFile(hostile(file));
        ASSERT_FALSE(bytes.empty() && std::string(file).find("signature") == std::string::npos);
        const long before = resetPeakKiB();
        ASSERT_GT(before, 0);
        EXPECT_EQ(Image::fromData(bytes), nullptr);
        EXPECT_EQ(Image::fromFile(hostile(file).string()), nullptr);
        EXPECT_LT(peakKiB() - before, allowedGrowthKiB);
    }
}

TEST(ImageTest, MetadataChunksAreSkippedUnread)
{
    // 16 MiB of text and suggested palette around a 64 x 48 gradient: the bytes are in memory
    // before the decode, the chunks' contents never are.
    const std::string bytes = readFile(hostile("metadata_16m.png"));
    ASSERT_GT(bytes.size(), 16u << 20);
    const auto plain = Image::fromFile(hostile("valid_rgba.png").string());
    ASSERT_TRUE(plain);
    const long before = resetPeakKiB();
    ASSERT_GT(before, 0);
    const auto image = Image::fromData(bytes);
    EXPECT_LT(peakKiB() - before, 4 * 1024); // as for the hostile images: the decoder's tables
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(0, 0), plain->pixel(0, 0));
    EXPECT_EQ(image->pixel(63, 47), plain->pixel(63, 47));
}

TEST(ImageTest, FromFileReadsOnlyRegularFilesWithinTheCap)
{
    const fs::path dir = fs::temp_directory_path() / ("image-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A valid PNG head padded past the cap (sparse, so it takes no disk).
    const fs::path huge = dir / "huge.png";
    std::ofstream(huge, std::ios::binary) << readFile(hostile("valid_rgba.png"));
    fs::resize_file(huge, Image::maxFileBytes + 1);
    const fs::path ok = dir / "ok.png";
    std::ofstream(ok, std::ios::binary) << readFile(hostile("valid_rgba.png"));

    EXPECT_TRUE(Image::fromFile(ok.string()));
    for (const std::string& path : {fifo.string(), std::string("/dev/zero"), dir.string(), huge.string(),
                                    ok.string() + std::string("\0junk", 5), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Image::fromFile(path), nullptr); // returns at once: nothing writes to the FIFO
    }
    fs::remove_all(dir);
}

} // namespace
