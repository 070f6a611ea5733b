#pragma once

#include <cstdint>

// The kind of a media track. mpv's type text "sub" is a subtitle, "audio" an audio track, and
// every other text (including "video") a video track.
enum PlayerTrackType : std::uint64_t {
    PlayerTrackTypeVideo = 1,
    PlayerTrackTypeAudio = 2,
    PlayerTrackTypeSubtitle = 3,
};
