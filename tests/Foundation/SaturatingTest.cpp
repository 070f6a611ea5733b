/*
 * Tests saturatingCast from double to integer types. Values in range are cut toward zero, values
 * beyond the range take the type's nearest limit, and NaN becomes 0.
 */
#include "Platform/Foundation/Saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SaturatingCast, TowardZeroWithinRangeAndTheLimitsBeyond)
{
    using foundation::saturatingCast;
    struct Case {
        double value;
        std::int32_t i32;
        std::uint32_t u32;
        std::uint64_t u64;
    };
    // -12.9 gives -12 for int32 but 0 for the unsigned types. 2147483648 is INT32_MAX + 1, so it
    // clamps for int32 yet fits uint32. 2^32 clamps for uint32. 2^64 is an exact double but still
    // above UINT64_MAX.
    const Case cases[] = {
        {0.0, 0, 0, 0},
        {12.9, 12, 12, 12},
        {-12.9, -12, 0, 0},
        {kNaN, 0, 0, 0},
        {kInf, INT32_MAX, UINT32_MAX, UINT64_MAX},
        {-kInf, INT32_MIN, 0, 0},
        {2147483647.0, INT32_MAX, 2147483647u, 2147483647u},
        {2147483648.0, INT32_MAX, 2147483648u, 2147483648u},
        {-2147483649.0, INT32_MIN, 0, 0},
        {4294967296.0, INT32_MAX, UINT32_MAX, 4294967296u},
        {18446744073709551616.0, INT32_MAX, UINT32_MAX, UINT64_MAX}, // 2^64
        {1e300, INT32_MAX, UINT32_MAX, UINT64_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturatingCast<std::int32_t>(c.value), c.i32) << c.value;
        EXPECT_EQ(saturatingCast<std::uint32_t>(c.value), c.u32) << c.value;
        EXPECT_EQ(saturatingCast<std::uint64_t>(c.value), c.u64) << c.value;
    }
    // 2^63 is one past INT64_MAX and exactly representable, so it must clamp. -2^63 equals
    // INT64_MIN and converts exactly.
    EXPECT_EQ(saturatingCast<std::int64_t>(9223372036854775808.0), INT64_MAX); // 2^63
    EXPECT_EQ(saturatingCast<std::int64_t>(-9223372036854775808.0), INT64_MIN);
}

} // namespace
