/*
 * Tests DateComponentsFormatter's positional text for time intervals. It covers the player setting
 * (hours, minutes and seconds with padding), the intervals that get no text, and how the allowed
 * units and the zero behaviour change the output. The table test makes a fresh formatter for each
 * case, so no setting carries over between cases.
 */
#include "Platform/Foundation/DateComponentsFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using foundation::DateComponentsFormatter;

namespace {

DateComponentsFormatter playerFormatter()
{
    DateComponentsFormatter formatter;
    // These are the units and zero behaviour the player uses, giving text such as 1:02:03.
    formatter.setAllowedUnits(DateComponentsFormatter::hours | DateComponentsFormatter::minutes |
                              DateComponentsFormatter::seconds);
    formatter.setZeroFormattingBehavior(DateComponentsFormatter::ZeroFormattingBehavior::pad);
    return formatter;
}

} // namespace

TEST(DateComponentsFormatter, PaddedPositionalHoursMinutesSeconds)
{
    // Intervals round to the nearest second: 4.4 gives 4, and 59.5 gives 60, which carries into a
    // minute. Hours are neither padded nor capped, so 360000 s is 100:00:00. -0.2 rounds to zero
    // and loses its sign, while -5 keeps it.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00:00"},      {5, "0:00:05"},      {59, "0:00:59"},        {60, "0:01:00"},
        {3599, "0:59:59"},   {3600, "1:00:00"},   {3723, "1:02:03"},      {36000, "10:00:00"},
        {360000, "100:00:00"}, {4.4, "0:00:04"},  {59.5, "0:01:00"},      {-5, "-0:00:05"},
        {-0.2, "0:00:00"},
    };
    const auto formatter = playerFormatter();
    for (const auto& c : cases)
        EXPECT_EQ(formatter.stringFromTimeInterval(c.seconds), c.text) << c.seconds;
}

TEST(DateComponentsFormatter, NoTextForIntervalsThatAreNotNumbersOrTooLarge)
{
    const auto formatter = playerFormatter();
    // NaN, both infinities and plus or minus 1e300 give nullopt instead of text.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1e300, -1e300})
        EXPECT_EQ(formatter.stringFromTimeInterval(bad), std::nullopt) << bad;
}

TEST(DateComponentsFormatter, UnitChoiceAndDroppedLeadingZeros)
{
    using F = DateComponentsFormatter;
    // dropLeading removes the zero hours but keeps minutes, so 5 s is 0:05. Without hours, minutes
    // take the whole: 3723 s is 62:03. With hours and minutes, 3599 s rounds to 60 min and carries
    // to 1:00. With hours and seconds, 3723 is 1 h plus 123 s. No units behaves like all three.
    const struct {
        unsigned units;
        F::ZeroFormattingBehavior zeros;
        double seconds;
        const char* text;
    } cases[] = {
        {F::hours | F::minutes | F::seconds, F::ZeroFormattingBehavior::dropLeading, 5, "0:05"},
        {F::hours | F::minutes | F::seconds, F::ZeroFormattingBehavior::dropLeading, 3723, "1:02:03"},
        {F::minutes | F::seconds, F::ZeroFormattingBehavior::pad, 3723, "62:03"},
        {F::hours | F::minutes, F::ZeroFormattingBehavior::pad, 3599, "1:00"}, // rounded to minutes
        {F::hours | F::seconds, F::ZeroFormattingBehavior::pad, 3723, "1:123"},
        {F::seconds, F::ZeroFormattingBehavior::pad, 3723, "3723"},
        {0, F::ZeroFormattingBehavior::pad, 5, "0:00:05"},
    };
    for (const auto& c : cases) {
        F formatter;
        formatter.setAllowedUnits(c.units);
        formatter.setZeroFormattingBehavior(c.zeros);
        EXPECT_EQ(formatter.stringFromTimeInterval(c.seconds), c.text) << c.units << " " << c.seconds;
    }
}
