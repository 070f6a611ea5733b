#pragma once

namespace layout {

// How much a view constraint counts, 1..1000. Required (1000) constraints hold exactly; the
// solver meets the others as closely as it can, the higher ones first.
struct Priority {
    double value{1000.0};

    constexpr Priority() = default;
    constexpr Priority(double v) : value(v) {}

    constexpr bool isRequired() const { return value >= 1000.0; }

    static const Priority required;
    static const Priority high;        // 750: compression resistance by default
    static const Priority medium;      // 500
    static const Priority low;         // 250: content hugging by default
    static const Priority fittingSize; // 50

    friend constexpr bool operator==(Priority a, Priority b) { return a.value == b.value; }
};

inline constexpr Priority Priority::required{1000.0};
inline constexpr Priority Priority::high{750.0};
inline constexpr Priority Priority::medium{500.0};
inline constexpr Priority Priority::low{250.0};
inline constexpr Priority Priority::fittingSize{50.0};

} // namespace layout
