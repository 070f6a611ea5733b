#pragma once

#include "Platform/Foundation/Value.h"
#include "Player/PlayerEventType.h"

// The engine's one callback. It is called on the engine's event-loop thread, and the engine
// takes its next mpv event only after it returns: a delegate that needs another thread moves
// the work there itself. A new url waits for a report of the earlier file that is under way, so
// a delegate must not wait for the main thread in it.
class VideoPlayerDelegate {
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayEvent(PlayerEventType code, const foundation::Dictionary& data) = 0;
};
