#pragma once
// Side-by-side measurement for the engine benchmarks: every side runs once to warm up, then the
// sides take turns (engine, bare, minimal, engine, bare, minimal ...) for the repetitions, so
// that neither gains from a warmer machine or a quieter moment. Each side prints its median and
// its range over the repetitions; the first side is compared with the others by their medians.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

constexpr int kDefaultRepetitions = 5;

// "--repetitions=N" from the command line, else kDefaultRepetitions.
inline int repetitions(int argc, char** argv)
{
    const char* prefix = "--repetitions=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return std::max(1, std::atoi(argv[i] + std::strlen(prefix)));
    return kDefaultRepetitions;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Side {
    std::string name;
    // One repetition; returns its figure (seconds, or whatever the benchmark measures).
    std::function<double()> measure;
    std::vector<double> samples;
    std::string key; // the name in the ratios; the name when empty

    const std::string& label() const { return key.empty() ? name : key; }
};

// One warm-up run of every side (not kept), then `repetitions` rounds of every side in turn.
inline void interleave(std::vector<Side>& sides, int repetitions)
{
    for (Side& side : sides)
        (void)side.measure();
    for (int r = 0; r < repetitions; ++r)
        for (Side& side : sides)
            side.samples.push_back(side.measure());
}

// Per side: median and min-max of its samples times `scale`, in `unit`; then the ratio of the
// first side's median to each other side's.
inline void print(const std::vector<Side>& sides, const char* unit, double scale)
{
    for (const Side& side : sides) {
        const auto [lo, hi] = std::minmax_element(side.samples.begin(), side.samples.end());
        std::printf("  %-26s median %9.3f %s   min-max %9.3f - %9.3f %s   (n=%zu)\n", side.name.c_str(),
                    median(side.samples) * scale, unit, side.samples.empty() ? 0 : *lo * scale,
                    side.samples.empty() ? 0 : *hi * scale, unit, side.samples.size());
    }
    if (sides.size() < 2)
        return;
    const double first = median(sides.front().samples);
    std::printf("  ratio of medians:");
    for (std::size_t i = 1; i < sides.size(); ++i) {
        const double other = median(sides[i].samples);
        std::printf("  %s/%s %.2f", sides.front().label().c_str(), sides[i].label().c_str(), other > 0 ? first / other : 0);
    }
    std::printf("\n");
}

} // namespace bench
