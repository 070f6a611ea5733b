/*
 * Loads each player control image from the source tree's Resources at 2x and 3x screen scale, and
 * checks that it is a 24-point white glyph on a transparent ground. SetUp points the main bundle
 * at the source directory. TearDown clears that path and resets the main screen, so the scale set
 * here does not carry into other tests.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/Screen.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace ui;

namespace {

// The committed images under the source tree's Resources/.
class ControlImagesTest : public ::testing::Test {
protected:
    void SetUp() override { foundation::Bundle::setMainPath(VELMORA_SOURCE_DIR); }
    void TearDown() override
    {
        foundation::Bundle::setMainPath(std::nullopt);
        Screen::main().reset();
    }
};

} // namespace

TEST_F(ControlImagesTest, EveryImageIsAWhiteGlyphOnTransparentGroundAtTwoAndThreeTimes)
{
    const char* const names[] = {"player/play",    "player/pause",  "player/fullscreen",
                                 "player/fullscreen_exit", "player/caption", "player/volume",
                                 "player/brightness", "player/close", "player/checkmark"};
    for (int scale : {2, 3}) {
        Screen::main().setScale(scale);
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + " @" + std::to_string(scale) + "x");
            auto image = Image::named(name);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->scale(), scale);
            EXPECT_EQ(image->size(), (Size{24, 24}));
            int opaque = 0;
            int clear = 0;
            for (int y = 0; y < image->pixelHeight(); ++y)
                for (int x = 0; x < image->pixelWidth(); ++x) {
                    const std::uint32_t p = image->pixel(x, y);
                    // Alpha is the top byte of the pixel value.
                    const std::uint32_t a = p >> 24;
                    // Premultiplied white: every colour component equals the alpha.
                    ASSERT_EQ(p, a << 24 | a << 16 | a << 8 | a) << "pixel " << x << ", " << y;
                    opaque += a == 0xFF;
                    clear += a == 0;
                }
            // More than 40 fully opaque pixels at 2x, more than 90 at 3x.
            EXPECT_GT(opaque, 10 * scale * scale); // a glyph of some weight
            // At 2x a 48 x 48 image must have more than 768 of its 2304 pixels fully transparent.
            EXPECT_GT(clear, image->pixelWidth() * image->pixelHeight() / 3);
            // The top-left corner is fully transparent.
            EXPECT_EQ(image->pixel(0, 0), 0u);
        }
    }
}
