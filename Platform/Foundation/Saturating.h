#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace foundation {

// `value` toward zero as an integer of type Int, saturating: not a number gives 0, values
// beyond the type's range give its lowest or highest value. Never undefined.
template <typename Int>
constexpr Int saturatingCast(double value)
{
    static_assert(std::is_integral_v<Int>);
    if (value != value) // not a number
        return 0;
    // The limits as doubles: the highest rounds up to a power of two, itself out of range.
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::lowest());
    constexpr double high = static_cast<double>(std::numeric_limits<Int>::max());
    if (value <= low)
        return std::numeric_limits<Int>::lowest();
    if (value >= high)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

} // namespace foundation
