#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Widgets/Label.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// A known font installed with the project, so sizes do not depend on the machine's defaults.
const char* const knownFamily = "DejaVu Sans";

// The columns of a drawn label that carry ink (alpha above half), as [first, last].
std::pair<int, int> inkedColumns(const Image& image)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.pixelWidth(); ++x)
        for (int y = 0; y < image.pixelHeight(); ++y)
            if (image.colorAt(x, y).alpha > 0.5) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

std::shared_ptr<Image> draw(Label& label) { return Snapshot::image(label, 1); }

} // namespace

TEST(LabelTest, NoTextAndEmptyTextMeasureZero)
{
    auto label = Label::make();
    EXPECT_EQ(label->intrinsicContentSize(), (Size{0, 0}));
    label->setText(std::string());
    EXPECT_EQ(label->intrinsicContentSize(), (Size{0, 0}));
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST(LabelTest, IntrinsicSizeGrowsWithTextAndFontSize)
{
    struct Case {
        const char* text;
        double pointSize;
    };
    // Each case is longer or larger than the one before it.
    const Case cases[] = {{"A", 13}, {"AAAA", 13}, {"AAAA", 16}, {"AAAA", 26}};
    auto label = Label::make();
    Size previous{0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.pointSize));
        label->setFont(Font(knownFamily, c.pointSize));
        label->setText(std::string(c.text));
        const Size size = label->intrinsicContentSize();
        EXPECT_GT(size.width, previous.width);
        EXPECT_GE(size.height, previous.height);
        // One line: about the font's line height, whole points.
        EXPECT_NEAR(size.height, c.pointSize * 1.17, c.pointSize * 0.25);
        EXPECT_EQ(size.width, std::ceil(size.width));
        previous = size;
    }
    // Twice the size is about twice as large.
    label->setFont(Font(knownFamily, 13));
    const Size small = label->intrinsicContentSize();
    label->setFont(Font(knownFamily, 26));
    const Size large = label->intrinsicContentSize();
    EXPECT_NEAR(large.width / small.width, 2.0, 0.15);
    EXPECT_NEAR(large.height / small.height, 2.0, 0.15);
}

TEST(LabelTest, ChangesOfTextOrFontInvalidateTheIntrinsicSize)
{
    auto label = Label::make(std::string("12:00"));
    auto version = label->intrinsicContentSizeVersion();
    label->setText(std::string("12:00")); // the same text still tells the layout
    EXPECT_GT(label->intrinsicContentSizeVersion(), version);
    version = label->intrinsicContentSizeVersion();
    label->setFont(Font::systemFontOfSize(13));
    EXPECT_GT(label->intrinsicContentSizeVersion(), version);
}

TEST(LabelTest, DrawsItsTextInItsColourWhereTheAlignmentPutsIt)
{
    struct Case {
        TextAlignment alignment;
        double side; // where the text's own box lies: 0 at the left, 1 at the right
    };
    const Case cases[] = {{TextAlignment::left, 0}, {TextAlignment::center, 0.5}, {TextAlignment::right, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        auto label = Label::make(std::string("WWWW"));
        label->setFont(Font(knownFamily, 20));
        label->setTextColor(Color::white());
        label->setTextAlignment(c.alignment);
        label->setFrame({0, 0, 200, 40});
        auto image = draw(*label);
        ASSERT_TRUE(image);
        const auto [first, last] = inkedColumns(*image);
        ASSERT_GE(first, 0) << "nothing drawn";
        // The ink's middle is the middle of the text's box, placed by the alignment.
        const double textWidth = label->intrinsicContentSize().width;
        const double expectedMiddle = c.side * (200 - textWidth) + textWidth / 2;
        EXPECT_NEAR((first + last) / 2.0, expectedMiddle, 6);
        EXPECT_LT(last - first, textWidth);
        // The ink is white; the rows far above and below the centred line stay clear.
        bool sawWhite = false;
        for (int x = first; x <= last && !sawWhite; ++x)
            for (int y = 0; y < 40; ++y) {
                const Color pixel = image->colorAt(x, y);
                if (pixel.alpha > 0.9 && pixel.red > 0.9 && pixel.green > 0.9 && pixel.blue > 0.9)
                    sawWhite = true;
            }
        EXPECT_TRUE(sawWhite);
        for (int x = 0; x < 200; ++x) {
            EXPECT_EQ(image->colorAt(x, 1).alpha, 0) << x;
            EXPECT_EQ(image->colorAt(x, 38).alpha, 0) << x;
        }
    }
}

TEST(LabelTest, TextWiderThanTheLabelStaysInsideItsBounds)
{
    auto label = Label::make(std::string("a long title that does not fit at all"));
    label->setFont(Font(knownFamily, 16));
    label->setFrame({0, 0, 60, 24});
    // The label's own drawing into a wider context (a snapshot would clip it to the label).
    ImageContext context({100, 24}, 1);
    context.begin();
    label->drawRect(label->bounds());
    context.end();
    auto image = context.image();
    ASSERT_TRUE(image);
    const auto [first, last] = inkedColumns(*image);
    EXPECT_GE(first, 0);
    EXPECT_LT(last, 60);
}
