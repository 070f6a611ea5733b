/*
 * A VideoPlayer for view tests that carries out nothing. Playback state comes only from the
 * setters, and each command override appends a line of text to m_calls through record. calls,
 * takeCalls and count read that log under m_mutex, so commands issued on other threads land in one
 * ordered log. takeCalls also empties it, so a test can check only the commands since it last
 * looked. The state values are atomics and take no lock. The delegate is held weakly.
 */
#pragma once

#include "Player/VideoPlayer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace viewtest {

// An engine for view tests: answers isPlaying, isAtEnd and duration as told, and records every command
// it receives, in order, as text ("pause", "resume", "seek 12", "jumpForward 10", ...).
class FakeVideoPlayer : public VideoPlayer {
public:
    static std::shared_ptr<FakeVideoPlayer> make() { return std::make_shared<FakeVideoPlayer>(); }

    void setPlaying(bool playing) { m_playing.store(playing); }
    void setDuration(std::uint64_t duration) { m_duration.store(duration); }
    void setAtEnd(bool atEnd) { m_atEnd.store(atEnd); }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> takeCalls()
    {
        std::lock_guard lock(m_mutex);
        // Returns the log and leaves it empty in one locked step, so no call is lost between
        // reading and clearing.
        return std::exchange(m_calls, {});
    }

    void setDelegate(std::weak_ptr<VideoPlayerDelegate> delegate) override
    {
        std::lock_guard lock(m_mutex);
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<VideoPlayerDelegate> delegate() const override
    {
        std::lock_guard lock(m_mutex);
        // Null once the delegate is destroyed, or when none was set.
        return m_delegate.lock();
    }
    std::uint64_t duration() const override { return m_duration.load(); }
    bool isPlaying() const override { return m_playing.load(); }
    bool isAtEnd() const override { return m_atEnd.load(); }

    void setOption(const foundation::Dictionary&) override { record("setOption"); }
    // An unset URL is recorded as "loadVideo " with a trailing space.
    void loadVideo(const std::optional<std::string>& url) override { record("loadVideo " + url.value_or("")); }
    void jumpBackward(std::int64_t seconds) override { record("jumpBackward " + std::to_string(seconds)); }
    void jumpForward(std::int64_t seconds) override { record("jumpForward " + std::to_string(seconds)); }
    // The volume and brightness getters return fixed zeros and are not recorded.
    double volume() override { return 0; }
    std::int64_t brightness() override { return 0; }
    void volumeUp(double) override { record("volumeUp"); }
    void volumeDown(double) override { record("volumeDown"); }
    void brightnessUp(std::int64_t) override { record("brightnessUp"); }
    void brightnessDown(std::int64_t) override { record("brightnessDown"); }
    void play() override { record("play"); }
    void resume() override { record("resume"); }
    void pause() override { record("pause"); }
    void stop() override { record("stop"); }
    void seek(std::uint64_t seconds) override { record("seek " + std::to_string(seconds)); }
    void resize(ui::Size) override { record("resize"); }
    void setSubtitleFont(const std::optional<std::string>& name) override { record("setSubtitleFont " + name.value_or("")); }
    void quit() override { record("quit"); }
    void keepaspect() override { record("keepaspect"); }
    // Recorded as "loadSubtitles a,b,c" (the URLs in order, comma-separated).
    void loadSubtitles(const std::vector<std::string>& urls) override
    {
        // {"a", "b"} gives "loadSubtitles a,b"; an empty list gives "loadSubtitles ".
        std::string call = "loadSubtitles ";
        for (std::size_t i = 0; i < urls.size(); ++i)
            call += (i ? "," : "") + urls[i];
        record(std::move(call));
    }

    std::size_t count(const std::string& call) const
    {
        std::lock_guard lock(m_mutex);
        // Matches the whole text, so "seek 12" does not count "seek 120"; calls recorded without
        // an argument, such as "volumeUp", match whatever argument was passed.
        return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), call));
    }

private:
    void record(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::weak_ptr<VideoPlayerDelegate> m_delegate;
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_atEnd{false};
    std::atomic<std::uint64_t> m_duration{0};
};

} // namespace viewtest
