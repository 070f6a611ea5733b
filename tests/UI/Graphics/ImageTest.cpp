#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Graphics/Screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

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

TEST(ImageTest, DecodesJPEG)
{
    // 8x8 solid orange, written by a JPEG encoder at full quality.
    std::vector<unsigned char> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 255;
        rgb[i + 1] = 128;
        rgb[i + 2] = 0;
    }
    std::string jpeg;
    stbi_write_jpg_to_func([](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); },
                           &jpeg, 8, 8, 3, rgb.data(), 100);
    ASSERT_FALSE(jpeg.empty());
    const auto image = Image::fromData(jpeg, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{4, 4}));
    const Color c = image->colorAt(3, 3);
    EXPECT_NEAR(c.red, 1.0, 0.03);
    EXPECT_NEAR(c.green, 0.5, 0.03);
    EXPECT_NEAR(c.blue, 0.0, 0.03);
    EXPECT_EQ(c.alpha, 1.0);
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
}

} // namespace
