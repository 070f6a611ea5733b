/*
 * Formats an interval in positional style. It rounds the interval to whole seconds, rounds again
 * to the smallest allowed unit, splits the total across the allowed units from hours down, and
 * joins them with colons.
 */
#include "Platform/Foundation/DateComponentsFormatter.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace foundation {

namespace {

constexpr double maxSeconds = 9007199254740992.0; // 2^53: every whole second is exact

struct UnitInfo {
    unsigned flag;
    std::uint64_t seconds;
};
constexpr std::array<UnitInfo, 3> unitTable{{
    {DateComponentsFormatter::hours, 3600},
    {DateComponentsFormatter::minutes, 60},
    {DateComponentsFormatter::seconds, 1},
}};

} // namespace

std::optional<std::string> DateComponentsFormatter::stringFromTimeInterval(double interval) const
{
    if (!std::isfinite(interval))
        return std::nullopt;
    const double rounded = std::round(std::fabs(interval));
    // For example, 1e16 s is beyond 2^53 and gives no text.
    if (rounded > maxSeconds)
        return std::nullopt;
    std::uint64_t remaining = static_cast<std::uint64_t>(rounded);

    unsigned allowed = m_allowedUnits & (hours | minutes | seconds);
    if (allowed == 0)
        allowed = hours | minutes | seconds;

    // Split into the allowed units, largest first.
    std::vector<std::uint64_t> values;
    std::uint64_t smallest = 1;
    for (const auto& unit : unitTable)
        if (allowed & unit.flag)
            smallest = unit.seconds;
    // Halves round up: with minutes only, 89 s becomes (89 + 30) / 60 * 60 = 60, giving "1", and
    // 90 s gives "2".
    remaining = (remaining + smallest / 2) / smallest * smallest; // to the nearest smallest unit
    // Checked after rounding, so -0.4 s gives "0" rather than "-0".
    const bool negative = interval < 0 && remaining > 0;
    for (const auto& unit : unitTable) {
        if (!(allowed & unit.flag))
            continue;
        // The first allowed unit takes everything above it: 3723 s with minutes and seconds gives
        // 62 and 3, so "62:03".
        const std::uint64_t value = remaining / unit.seconds;
        remaining -= value * unit.seconds;
        values.push_back(value);
    }

    std::size_t first = 0;
    if (m_zeroFormatting == ZeroFormattingBehavior::dropLeading)
        while (first + 2 < values.size() && values[first] == 0)
            ++first;

    std::string text = negative ? "-" : "";
    for (std::size_t i = first; i < values.size(); ++i) {
        const std::string digits = std::to_string(values[i]);
        if (i > first) {
            text += ':';
            // Only units after the first are padded to two digits, so 3723 s gives "1:02:03".
            if (digits.size() < 2)
                text += '0';
        }
        text += digits;
    }
    return text;
}

} // namespace foundation
