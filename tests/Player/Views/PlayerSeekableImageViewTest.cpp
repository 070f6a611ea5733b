/*
 * Checks the static PlayerSeekableImageView::seekableImage, which paints seekable ranges into a
 * 100 x 1-point strip where each point stands for a hundredth of the given length. The fixture
 * sets screen scale 2, so the strip is 200 x 2 pixels and each point covers two pixel columns.
 */
#include "Player/Views/PlayerSeekableImageView.h"

#include "Platform/UI/Graphics/Screen.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace ui;

namespace {

constexpr std::uint32_t green = 0xFF00FF00;

// Wraps the ranges in the shared const list type that the API takes.
PlayerSeekableRanges rangesOf(std::vector<PlayerSeekableModel> ranges)
{
    return std::make_shared<const std::vector<PlayerSeekableModel>>(std::move(ranges));
}

class PlayerSeekableImageViewTest : public ::testing::Test {
protected:
    void SetUp() override { Screen::main().setScale(2); }
    void TearDown() override { Screen::main().reset(); }
};

} // namespace

TEST_F(PlayerSeekableImageViewTest, RendersRangesAtAHundredthOfTheLengthPerPoint)
{
    auto image = PlayerSeekableImageView::seekableImage(rangesOf({{25, 50}}), 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{100, 1}));
    EXPECT_EQ(image->scale(), 2);
    for (int y = 0; y < image->pixelHeight(); ++y)
        for (int x = 0; x < image->pixelWidth(); ++x) {
            // Range 25..50 of 100 gives pixel columns 50 to 99: twice the point bounds at scale 2.
            const bool inside = x >= 50 && x < 100; // points 25 to 49
            ASSERT_EQ(image->pixel(x, y), inside ? green : 0u) << "pixel " << x << ", " << y;
        }
}

TEST_F(PlayerSeekableImageViewTest, NoRangesOrNoLengthGiveAFullyTransparentImage)
{
    // An empty list, no list and a zero length each give a strip of the usual size with nothing
    // painted.
    const std::pair<PlayerSeekableRanges, double> cases[] = {
        {rangesOf({}), 100.0},
        {nullptr, 100.0},
        {rangesOf({{25, 50}}), 0.0}, // the duration is 0 until the file reports one
    };
    for (const auto& [ranges, maxValue] : cases) {
        SCOPED_TRACE(maxValue);
        auto image = PlayerSeekableImageView::seekableImage(ranges, maxValue);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (Size{100, 1}));
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x)
                ASSERT_EQ(image->pixel(x, y), 0u) << "pixel " << x << ", " << y;
    }
}
