#include "Player/Views/PlayerManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

struct ColorCase {
    const char* text;
    double red, green, blue; // in 255ths
};

TEST(PlayerManagerColorTest, ReadsTheTextAsOneHexNumberAndKeepsItsLow24Bits)
{
    const ColorCase cases[] = {
        {"FF8000", 255, 128, 0},
        {"0xff8000", 255, 128, 0},
        {"0Xff8000", 255, 128, 0},
        {"#FF8000", 0, 0, 0},
        {"zz", 0, 0, 0},
        {"", 0, 0, 0},
        {"fff", 0, 15, 255},
        {"12345678", 0x34, 0x56, 0x78},
        {" ff", 0, 0, 255},
        {"\t\n+ff", 0, 0, 255},
        {"-1", 255, 255, 255},        // negated modulo 2^64: all ones
        {"-0x10", 255, 255, 0xF0},
        {"ff8000zz00", 255, 128, 0},  // the rest of the text is ignored
        {"0x", 0, 0, 0},              // no digits after the prefix: the 0 alone
        {"0xg1", 0, 0, 0},
        {"1ffffffffffffffff", 255, 255, 255}, // too large: all ones
        {"-1ffffffffffffffff", 255, 255, 255},
        {"ffffffffffffffff", 255, 255, 255},
        {"0000000000000000000000123456", 0x12, 0x34, 0x56}, // leading zeros never overflow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const ui::Color color = PlayerManager::colorFromHexText(c.text);
        EXPECT_DOUBLE_EQ(color.red, c.red / 255.0);
        EXPECT_DOUBLE_EQ(color.green, c.green / 255.0);
        EXPECT_DOUBLE_EQ(color.blue, c.blue / 255.0);
        EXPECT_DOUBLE_EQ(color.alpha, 1.0);
    }
}

TEST(PlayerManagerColorTest, FuzzedTextsReadAsTheCLibraryReadsAHexNumber)
{
    // strtoull in base 16 reads the same way (spaces, sign, prefix, modulo negation, all ones
    // on overflow) and is written apart from the parser, so it serves as the expected value.
    std::mt19937 random(1234);
    const std::string alphabet = "0123456789abcdefABCDEFxX+- \t#\n\xff\x80zZ";
    for (int i = 0; i < 5000; ++i) {
        std::string text(random() % 40, ' ');
        for (auto& c : text)
            c = alphabet[random() % alphabet.size()];
        const unsigned long long number = std::strtoull(text.c_str(), nullptr, 16);
        const ui::Color color = PlayerManager::colorFromHexText(text);
        ASSERT_EQ(color, ui::Color::fromRGB(((number >> 16) & 0xFF) / 255.0, ((number >> 8) & 0xFF) / 255.0,
                                            (number & 0xFF) / 255.0, 1.0))
            << '"' << text << '"';
    }
}

} // namespace
