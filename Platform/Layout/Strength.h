#pragma once

#include <algorithm>
#include <cmath>

namespace layout {

// How much a constraint counts. Required constraints hold exactly; the others are weights in
// the solver's objective, so a stronger one wins over a weaker one where they disagree.
struct Strength {
    static constexpr double required = 1.0e9;
    static constexpr double strong = 1.0e6;
    static constexpr double medium = 1.0e3;
    static constexpr double weak = 1.0;
    // The least a constraint may weigh (the solver's cutoff for zero); lower ones are refused.
    static constexpr double smallest = 1.0e-8;

    // A priority 1..1000 (1000 required): each 125 of priority is a factor of ten, so the
    // usual 750 (1e6) outweighs 250 (1e2) ten thousand times.
    static double fromPriority(double priority)
    {
        if (priority >= 1000.0)
            return required;
        return std::pow(10.0, std::max(priority, 0.0) / 125.0);
    }

    static double clip(double strength) { return std::clamp(strength, 0.0, required); }
};

} // namespace layout
