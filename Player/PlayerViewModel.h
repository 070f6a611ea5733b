#pragma once

#include "Platform/Dispatch/Queue.h"
#include "Player/VideoPlayer.h"

#include <mpv/client.h>

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// The playback engine: one mpv client handle per player, rendering by itself into the layer
// the engine is created on.
//
// Threads: every VideoPlayer member runs on the main thread. Each engine runs one event loop
// on the shared queue `queue()`; the loop waits at most one second per mpv event, calls the
// delegate on its own thread and takes the next event only after the delegate has returned.
// The handle is handed over under one lock per engine: a command takes the lock, reads the
// handle, does nothing without one, makes its mpv calls and lets go; on mpv's shutdown event
// the loop clears the handle under the lock before it destroys it. `isPlaying`, `duration` and
// `seekableRanges` are atomic and may be read from any thread.
//
// Life: `make` starts mpv (on a MetalLayer) and the loop; `quit` asks mpv to shut down and
// the loop then destroys the handle. An engine freed while its handle is alive costs its
// destructor nothing: the loop notices within a second, sends "quit" and destroys the handle
// on its own thread. An engine has at most one handle in its life.
class PlayerViewModel final : public VideoPlayer, public std::enable_shared_from_this<PlayerViewModel> {
public:
    // Creates the engine and gives it `layer` with setDrawable. Main thread.
    static std::shared_ptr<PlayerViewModel> make(std::shared_ptr<ui::Layer> layer);
    // Never blocks and never touches mpv; see the class comment.
    ~PlayerViewModel() override = default;

    // The process-wide queue "mpv-player-queue" that runs every engine's loop. Created once,
    // when the engine's code is loaded, and never destroyed.
    static dispatch::ConcurrentQueue& queue();
    // mpv handles that engines have created and not yet destroyed, in the whole process.
    static std::size_t liveHandles();

    void setDelegate(std::weak_ptr<VideoPlayerDelegate> delegate) override;
    std::shared_ptr<VideoPlayerDelegate> delegate() const override;
    std::uint64_t duration() const override { return m_duration.load(); }
    bool isPlaying() const override { return m_isPlaying.load(); }
    // mpv's "eof-reached", read under the lock.
    bool isAtEnd() const override;

    void setOption(const foundation::Dictionary& option) override;
    // Replaces the current file. Duration and seekable ranges start again from none; events
    // of the earlier file that arrive after this call are not reported. After the end of a
    // file the new one plays, whether or not mpv paused at the end, unless `pause` or
    // `resume` comes after this call: the last call wins. Once the load's file has loaded
    // (for a playlist: whichever of its entries mpv plays), isPlaying follows mpv's "pause"
    // again (end of file had cleared it).
    void loadVideo(const std::optional<std::string>& url) override;
    void jumpBackward(std::int64_t seconds) override;
    void jumpForward(std::int64_t seconds) override;
    double volume() override;
    std::int64_t brightness() override;
    void volumeUp(double step) override;
    void volumeDown(double step) override;
    void brightnessUp(std::int64_t change) override;
    void brightnessDown(std::int64_t change) override;
    // Sends mpv the command "play", which it does not know: loading already starts playback.
    void play() override;
    // Both decide the play state of a file that is still loading (see loadVideo).
    void resume() override;
    void pause() override;
    // Ends the current file; its reports that arrive afterwards are dropped.
    void stop() override;
    void seek(std::uint64_t seconds) override;
    void resize(ui::Size size) override {}
    void setSubtitleFont(const std::optional<std::string>& name) override;
    void quit() override;

    std::optional<std::vector<PlayerTrackModel>> subtitles() override;
    std::optional<std::vector<PlayerTrackModel>> audios() override;
    std::optional<std::vector<PlayerTrackModel>> videos() override;
    std::optional<std::vector<PlayerTrackModel>> tracks() override;
    std::optional<std::string> currentSubtitleID() override;
    std::optional<std::string> currentAudioID() override;
    std::optional<std::string> currentVideoID() override;
    void useSubtitle(const std::string& id) override;
    void useAudio(const std::string& id) override;
    void useVideo(const std::string& id) override;
    // Adds the files with "sub-add" ... "auto" without waiting for mpv; they become tracks in
    // the order given (each file is sent when mpv has answered the one before). Files wait
    // until the current load's own file has loaded (a late "file loaded" of an earlier file
    // does not count). `loadVideo` and `stop` drop the files not yet sent; mpv aborts the one
    // in flight when its playback ends (one that has finished loading by then may still land
    // on the next file).
    void loadSubtitles(const std::vector<std::string>& urls) override;
    PlayerSeekableRanges seekableRanges() const override { return std::atomic_load(&m_seekableRanges); }
    // Creates, configures and starts mpv when `layer` is a MetalLayer, else logs "view is not
    // kind of CAMetalLayer". Does nothing on an engine that has (or had) a handle.
    void setDrawable(std::shared_ptr<ui::Layer> layer) override;
    void keepaspect() override;

    // Logs "seek relative <n>" and seeks by n seconds, exactly.
    void seekRelative(std::int64_t seconds);
    // Sets every entry of `option` on the running handle. Text values are used as they are,
    // numbers as their decimal text and booleans as "yes"/"no"; null, lists, dictionaries and
    // numbers that are not finite are skipped with a log line. A null `option` does nothing.
    void applyOption(const foundation::Dictionary& option);
    const foundation::Dictionary& option() const { return m_option; }
    const std::optional<std::string>& subtitleFontName() const { return m_subtitleFontName; }
    // Runs `body` with the running handle while holding the engine's lock, so that the loop
    // cannot destroy the handle meanwhile; once there is no handle it does not run `body`.
    // Returns whether it ran. Any thread. `body` must not call the engine (the lock is not
    // recursive) nor wait for anything the loop does; the handle must not outlive the call.
    bool withHandle(const std::function<void(mpv_handle*)>& body) const;
    // Whether the engine holds a handle: false before a MetalLayer and after the shutdown.
    bool hasHandle() const;

private:
    friend struct PlayerViewModelTestAccess;

    PlayerViewModel() = default;

    // The loop's handling of one event and of one "demuxer-cache-state" node, and the reports.
    // Called on the loop's thread; only the reply to a "sub-add" and the read of "pause" when
    // a file has loaded reach mpv.
    void handleEvent(const mpv_event& event);
    void updateSeekableRanges(const mpv_node& node);
    void onProgressUpdate(double seconds);
    void onDurationUpdate(double seconds);
    void onPlaystateUpdate(PlayerEventType code, std::int32_t state);
    // Loop thread: the playlist events that tie "file loaded" to the current load.
    void _onStartFile(const mpv_event_start_file& start);
    void _onEndFile(const mpv_event_end_file& end);
    void _onFileLoaded();
    // Whether events still belong to the file before the current load (its start not yet seen).
    bool _awaitingStart() const;
    // Under m_mutex: whether mpv's playlist entry `id` is one of the current load's.
    bool _isLoadEntry(std::int64_t id) const;
    // Under m_mutex: a url was given and its file has not loaded yet.
    bool _loadPending() const;

    void _updateBrightness(std::int64_t change);
    // Under m_mutex: sends the next waiting subtitle file to mpv.
    void _addNextSubtitle();
    // Under m_mutex: a new load begins; the earlier load's subtitle files are dropped.
    void _dropSubtitles();
    // Loop thread, on mpv's shutdown event.
    void destroy();
    // The handle read under the lock, for the loop alone: only its thread destroys it.
    mpv_handle* _loopHandle() const;
    void report(PlayerEventType code, foundation::Dictionary data);
    static void runLoop(const std::weak_ptr<PlayerViewModel>& weak, mpv_handle* handle);

    std::atomic<bool> m_isPlaying{false};
    // The current file is at its end: mpv's "eof-reached", both ways (written by the loop,
    // taken by loadVideo).
    std::atomic<bool> m_reachedEnd{false};
    mutable std::mutex m_mutex;
    // Held by the loop from the check that a report is the current file's until the report
    // has gone out, and by loadVideo: no report of the earlier file follows a new url. Taken
    // before m_mutex.
    std::mutex m_reportMutex;
    mpv_handle* m_mpv{nullptr}; // guarded by m_mutex
    bool m_hadHandle{false};    // main thread
    std::deque<std::string> m_pendingSubtitles; // guarded by m_mutex
    bool m_subtitleInFlight{false};             // guarded by m_mutex
    // mpv refuses "sub-add" until a file has loaded: files wait for it. Guarded by m_mutex.
    bool m_fileLoaded{false};
    // Counts loads (loadVideo, stop); the "sub-add" replies carry it. Guarded by m_mutex.
    std::uint64_t m_loadGeneration{0};
    // The playlist entries of the current load: mpv's ids, as ranges of first and last id (the
    // url's own entry, then the entries that a playlist among them was replaced by). None after
    // stop and before any load; m_anyEntry when mpv gave no id. Then the entry mpv started
    // last, and whether the current load's start is still to come (after stop: the next
    // load's). Guarded by m_mutex.
    static constexpr std::int64_t kNoEntry = -1;
    static constexpr std::int64_t kAnyEntry = -2;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_loadEntries;
    bool m_anyEntry{false};
    std::int64_t m_startedEntry{kNoEntry};
    bool m_awaitingStart{false};
    // The current load's file plays once loaded: the load came after the end of a file, or a
    // resume came after the url; a pause cancels it. Guarded by m_mutex.
    bool m_resumeOnLoad{false};
    std::atomic<std::uint64_t> m_duration{0};
    foundation::Dictionary m_option;
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<VideoPlayerDelegate> m_delegate; // guarded by m_delegateMutex
    std::optional<std::string> m_subtitleFontName;
    PlayerSeekableRanges m_seekableRanges; // read and replaced with std::atomic_load/store
};
