/*
 * Checks two device-wide singletons with tables of cases: Screen::main brightness clamping and
 * Device::current system version comparison. The fixture resets both singletons after every test
 * so values set here do not carry into others.
 */
#include "Platform/UI/Controllers/Device.h"
#include "Platform/UI/Graphics/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class ScreenTest : public ::testing::Test {
protected:
    ~ScreenTest() override
    {
        ui::Screen::main().reset();
        ui::Device::current().reset();
    }
};

} // namespace

TEST_F(ScreenTest, BrightnessIsClampedAndIgnoresNonNumbers)
{
    auto& screen = ui::Screen::main();
    struct Case {
        double set;
        double expected;
    };
    // Cases run in order and each builds on the last: NaN follows a set to 1 and expects 1, so a
    // non-number keeps the previous value, while infinity after 0.25 still gives 1, so it is
    // clamped rather than ignored.
    for (const Case& c : {Case{0.3, 0.3}, Case{-0.5, 0}, Case{0, 0}, Case{1, 1}, Case{1.7, 1},
                          Case{std::numeric_limits<double>::quiet_NaN(), 1}, Case{0.25, 0.25},
                          Case{std::numeric_limits<double>::infinity(), 1}}) {
        screen.setBrightness(c.set);
        EXPECT_DOUBLE_EQ(screen.brightness(), c.expected) << c.set;
    }
}

TEST_F(ScreenTest, SystemVersionComparison)
{
    auto& device = ui::Device::current();
    struct Case {
        const char* version;
        bool atLeast16;
    };
    for (const Case& c : {Case{"16.0", true}, Case{"16", true}, Case{"16.0.1", true}, Case{"17.4", true},
                          Case{"15.7.9", false}, Case{"13.0", false}, Case{"9.3", false}, Case{"", false},
                          Case{"beta", false}, Case{"100.0", true}}) {
        device.setSystemVersion(c.version);
        EXPECT_EQ(device.isSystemVersionAtLeast(16), c.atLeast16) << c.version;
    }
    // Parts compare as numbers: 2 is less than 10, so "16.2" is not at least 16.10, and having no
    // third part does not reach 16.2.1.
    device.setSystemVersion("16.2");
    EXPECT_TRUE(device.isSystemVersionAtLeast(16, 2));
    EXPECT_FALSE(device.isSystemVersionAtLeast(16, 2, 1));
    EXPECT_FALSE(device.isSystemVersionAtLeast(16, 10));
}
