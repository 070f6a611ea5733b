#pragma once

#include <optional>
#include <string>

namespace foundation {

// Formats a time interval in seconds as calendar units, positional style: the units separated
// by colons, every unit after the first padded to two digits ("1:02:03").
class DateComponentsFormatter {
public:
    // Unit flags; combine with |.
    enum Unit : unsigned {
        hours = 1u << 0,
        minutes = 1u << 1,
        seconds = 1u << 2,
    };
    enum class ZeroFormattingBehavior {
        // Leading units whose value is zero are left out; the two smallest allowed units stay
        // ("0:05" for 5 s with hours, minutes and seconds).
        dropLeading,
        // Every allowed unit is shown, zeros included.
        pad,
    };
    enum class UnitsStyle { positional };

    DateComponentsFormatter() = default;

    unsigned allowedUnits() const { return m_allowedUnits; }
    // No units (or only unknown bits) means hours, minutes and seconds.
    void setAllowedUnits(unsigned units) { m_allowedUnits = units; }
    ZeroFormattingBehavior zeroFormattingBehavior() const { return m_zeroFormatting; }
    void setZeroFormattingBehavior(ZeroFormattingBehavior behavior) { m_zeroFormatting = behavior; }
    UnitsStyle unitsStyle() const { return m_unitsStyle; }
    void setUnitsStyle(UnitsStyle style) { m_unitsStyle = style; }

    // The interval rounded to whole seconds. The largest allowed unit takes what does not fit
    // the units above it ("62:03" with minutes and seconds only); a unit that is not allowed
    // passes its amount on to the next smaller allowed one. A negative interval gets a leading
    // "-". Not a number, an infinity or an interval beyond 2^53 seconds gives no text.
    std::optional<std::string> stringFromTimeInterval(double interval) const;

private:
    unsigned m_allowedUnits{hours | minutes | seconds};
    ZeroFormattingBehavior m_zeroFormatting{ZeroFormattingBehavior::dropLeading};
    UnitsStyle m_unitsStyle{UnitsStyle::positional};
};

} // namespace foundation
