#pragma once

#include <string>

// One cached, seekable time range of the current file, in seconds.
class PlayerSeekableModel {
public:
    PlayerSeekableModel() = default;
    PlayerSeekableModel(double start, double end) : m_start(start), m_end(end) {}

    double start() const { return m_start; }
    void setStart(double start) { m_start = start; }
    double end() const { return m_end; }
    void setEnd(double end) { m_end = end; }

    // "start-end" with two decimals: "0.00-12.50".
    std::string description() const;

    friend bool operator==(const PlayerSeekableModel&, const PlayerSeekableModel&) = default;

private:
    double m_start{0.0};
    double m_end{0.0};
};

#include <memory>
#include <vector>

// A stored list of ranges is never changed: a new list replaces it whole. Null means no list.
using PlayerSeekableRanges = std::shared_ptr<const std::vector<PlayerSeekableModel>>;
