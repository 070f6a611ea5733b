#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/UI/Graphics/Geometry.h"
#include "Platform/UI/Graphics/Layer.h"
#include "Player/PlayerSeekableModel.h"
#include "Player/PlayerTrackModel.h"
#include "Player/VideoPlayerDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The playback engine that the player views use. Every member is called on the main thread
// unless it says otherwise; the delegate is held weakly and called on the engine's own thread.
// Members with a body are optional: an engine that does not offer them does nothing and
// answers "nothing" (no list, no id, no ranges).
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    VideoPlayer() = default;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    virtual void setDelegate(std::weak_ptr<VideoPlayerDelegate> delegate) = 0;
    virtual std::shared_ptr<VideoPlayerDelegate> delegate() const = 0;
    // Whole seconds of the current file; 0 until known. Safe to read from any thread.
    virtual std::uint64_t duration() const = 0;
    // Safe to read from any thread.
    virtual bool isPlaying() const = 0;

    // mpv option names to text values, applied to the running player one by one.
    virtual void setOption(const foundation::Dictionary& option) = 0;
    // Loads a URL or path, replacing the current file; an unset URL loads nothing.
    virtual void loadVideo(const std::optional<std::string>& url) = 0;
    virtual void jumpBackward(std::int64_t seconds) = 0;
    virtual void jumpForward(std::int64_t seconds) = 0;
    virtual double volume() = 0;
    virtual std::int64_t brightness() = 0;
    // Steps as a fraction of the full scale (0.1 is ten points).
    virtual void volumeUp(double step) = 0;
    virtual void volumeDown(double step) = 0;
    virtual void brightnessUp(std::int64_t change) = 0;
    virtual void brightnessDown(std::int64_t change) = 0;
    virtual void play() = 0;
    virtual void resume() = 0;
    // A toggle: pauses a playing file and resumes a paused one.
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(std::uint64_t seconds) = 0;
    virtual void resize(ui::Size size) = 0;
    virtual void setSubtitleFont(const std::optional<std::string>& name) = 0;
    // Asks the player to shut down; afterwards every member does nothing.
    virtual void quit() = 0;

    // Track lists are read afresh on every call; no list without a player.
    virtual std::optional<std::vector<PlayerTrackModel>> subtitles() { return std::nullopt; }
    virtual std::optional<std::vector<PlayerTrackModel>> audios() { return std::nullopt; }
    virtual std::optional<std::vector<PlayerTrackModel>> videos() { return std::nullopt; }
    virtual std::optional<std::vector<PlayerTrackModel>> tracks() { return std::nullopt; }
    virtual std::optional<std::string> currentSubtitleID() { return std::nullopt; }
    virtual std::optional<std::string> currentAudioID() { return std::nullopt; }
    virtual std::optional<std::string> currentVideoID() { return std::nullopt; }
    virtual void useSubtitle(const std::string& id) {}
    virtual void useAudio(const std::string& id) {}
    virtual void useVideo(const std::string& id) {}
    // Declared for completeness; no engine offers it.
    virtual void useTrack(const PlayerTrackModel& track) {}
    virtual void loadSubtitles(const std::vector<std::string>& urls) {}
    // The current file has played to its end and stays open there, where a resume alone does
    // not play it again. Read afresh on every call; false without a file.
    virtual bool isAtEnd() const { return false; }
    // The latest cached ranges, replaced whole by each report. Safe to read from any thread.
    virtual PlayerSeekableRanges seekableRanges() const { return nullptr; }
    // The layer the engine renders into.
    virtual void setDrawable(std::shared_ptr<ui::Layer> layer) {}
    virtual void keepaspect() {}
};
