#pragma once

#include <cstdint>

// The play event codes that an engine reports to its delegate. Each report carries a dictionary
// of one entry:
//   Progress       {"time": double seconds}
//   Pause          {"state": 1 paused, 0 playing}
//   Buffering      {"state": 1 while waiting for the cache, 0 otherwise}
//   Duration       {"duration": double seconds, unrounded}
//   EndOfFile      {"state": 1}
//   SeekableRanges {"state": 1}; the new ranges are read through `seekableRanges()`
enum PlayerEventType : std::uint64_t {
    PlayerEventTypeProgress = 0,
    PlayerEventTypePause = 1,
    PlayerEventTypeBuffering = 2,
    PlayerEventTypeDuration = 3,
    PlayerEventTypeEndOfFile = 4,
    PlayerEventTypeSeekableRanges = 5,
};
