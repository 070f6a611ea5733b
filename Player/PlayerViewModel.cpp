#include "Player/PlayerViewModel.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Saturating.h"
#include "Platform/UI/Graphics/MetalLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {

constexpr const char* kQueueLabel = "mpv-player-queue";
constexpr const char* kNotMetalLayer = "view is not kind of CAMetalLayer";
constexpr const char* kOptionLog = "mpv option: ";
constexpr const char* kOptionSkippedLog = "mpv option skipped: ";
constexpr const char* kSeekRelativeLog = "seek relative ";
constexpr const char* kMpvFailedLog = "mpv refused ";
constexpr const char* kEndFileErrorLog = "mpv could not play entry ";
constexpr double kWaitSeconds = 1.0;

// Set on every handle before initialisation, in this order.
constexpr std::pair<const char*, const char*> kStartupOptions[] = {
    {"subs-match-os-language", "yes"},
    {"subs-fallback", "yes"},
    {"vo", "gpu-next"},
    {"gpu-api", "vulkan"},
    {"hwdec", "videotoolbox"},
    {"keep-open", "yes"},
    {"user-agent", "Velmora"},
};

// Observed properties; the observe id is the index + 1.
struct Observed {
    const char* name;
    mpv_format format;
};
constexpr Observed kObserved[] = {
    {"time-pos", MPV_FORMAT_DOUBLE},
    {"duration", MPV_FORMAT_DOUBLE},
    {"video-params/aspect", MPV_FORMAT_DOUBLE},
    {"paused-for-cache", MPV_FORMAT_FLAG},
    {"pause", MPV_FORMAT_FLAG},
    {"eof-reached", MPV_FORMAT_FLAG},
    {"demuxer-cache-state", MPV_FORMAT_NODE},
};
enum ObserveId : std::uint64_t {
    kTimePos = 1,
    kDuration,
    kAspect,
    kPausedForCache,
    kPause,
    kEofReached,
    kCacheState,
};

// The reply ids of "sub-add" commands: this bit and the load generation they belong to.
constexpr std::uint64_t kSubtitleReplyTag = std::uint64_t{1} << 63;

constexpr std::uint64_t subtitleReply(std::uint64_t generation) { return kSubtitleReplyTag | (generation & ~kSubtitleReplyTag); }

std::atomic<std::size_t> s_liveHandles{0};

// Logs a negative mpv result with what was asked; returns the result.
int logged(int result, const std::string& what)
{
    if (result < 0)
        foundation::Log::system(kMpvFailedLog + what + ": " + mpv_error_string(result));
    return result;
}

std::string joined(std::initializer_list<const char*> words)
{
    std::string text;
    for (const char* word : words)
        text += (text.empty() ? "" : " ") + std::string(word);
    return text;
}

// Runs `words` as one mpv command; a failure is logged and otherwise ignored.
void command(mpv_handle* mpv, std::initializer_list<const char*> words)
{
    const char* args[8] = {};
    std::size_t n = 0;
    for (const char* word : words)
        args[n++] = word;
    logged(mpv_command(mpv, args), joined(words));
}

void setOptionString(mpv_handle* mpv, const char* name, const char* value)
{
    logged(mpv_set_option_string(mpv, name, value), std::string("option ") + name + "=" + value);
}

void setProperty(mpv_handle* mpv, const char* name, mpv_format format, void* value, const std::string& text)
{
    logged(mpv_set_property(mpv, name, format, value), std::string("property ") + name + "=" + text);
}

// "loadfile <url> replace"; the playlist entry id that mpv gives the file, or `fallback`.
std::int64_t loadFile(mpv_handle* mpv, const std::string& url, std::int64_t fallback)
{
    const char* args[] = {"loadfile", url.c_str(), "replace", nullptr};
    mpv_node result{};
    if (logged(mpv_command_ret(mpv, args, &result), "loadfile " + url) < 0)
        return fallback;
    std::int64_t entry = fallback;
    if (result.format == MPV_FORMAT_NODE_MAP && result.u.list && result.u.list->keys) {
        const mpv_node_list& map = *result.u.list;
        for (int i = 0; i < map.num; ++i)
            if (map.keys[i] && std::strcmp(map.keys[i], "playlist_entry_id") == 0 && map.values[i].format == MPV_FORMAT_INT64)
                entry = map.values[i].u.int64;
    }
    mpv_free_node_contents(&result);
    return entry;
}

// Copies a text that mpv returns and releases mpv's copy.
std::optional<std::string> takeString(char* text)
{
    if (!text)
        return std::nullopt;
    std::string copy(text);
    mpv_free(text);
    return copy;
}

std::optional<std::string> getString(mpv_handle* mpv, const char* name)
{
    return takeString(mpv_get_property_string(mpv, name));
}

double readVolume(mpv_handle* mpv)
{
    double volume = 0;
    if (mpv_get_property(mpv, "volume", MPV_FORMAT_DOUBLE, &volume) < 0)
        return 0;
    return volume;
}

std::int64_t readBrightness(mpv_handle* mpv)
{
    std::int64_t brightness = 0;
    if (mpv_get_property(mpv, "brightness", MPV_FORMAT_INT64, &brightness) < 0)
        return 0;
    return brightness;
}

// -n without overflow.
std::int64_t negated(std::int64_t n)
{
    return n == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -n;
}

// The mpv text for an option value, or none for values that have no text form.
std::optional<std::string> optionText(const foundation::Value& value)
{
    switch (value.type()) {
    case foundation::Value::value_t::string:
        return value.get<std::string>();
    case foundation::Value::value_t::boolean:
        return std::string(value.get<bool>() ? "yes" : "no");
    case foundation::Value::value_t::number_integer:
    case foundation::Value::value_t::number_unsigned:
        return value.dump();
    case foundation::Value::value_t::number_float:
        if (!std::isfinite(value.get<double>()))
            return std::nullopt;
        return value.dump();
    default:
        return std::nullopt;
    }
}

// applyOption's work on a given handle.
void setOptions(mpv_handle* mpv, const foundation::Dictionary& option)
{
    if (option.is_null())
        return;
    foundation::Log::system(kOptionLog + foundation::describe(option));
    if (!option.is_object()) {
        foundation::Log::system(kOptionSkippedLog + foundation::describe(option));
        return;
    }
    for (const auto& [name, value] : option.items()) {
        const std::optional<std::string> text = optionText(value);
        if (!text) {
            foundation::Log::system(kOptionSkippedLog + name + " = " + foundation::describe(value));
            continue;
        }
        setOptionString(mpv, name.c_str(), text->c_str());
    }
}

void destroyHandle(mpv_handle* mpv)
{
    // Lets go of the window before the core goes; a refusal changes nothing here.
    mpv_set_option_string(mpv, "vo", "null");
    mpv_destroy(mpv);
    --s_liveHandles;
}

// The queue exists before any engine does.
[[maybe_unused]] const bool s_queueAtLoad = (PlayerViewModel::queue(), true);

} // namespace

dispatch::ConcurrentQueue& PlayerViewModel::queue()
{
    static dispatch::Once once;
    static dispatch::ConcurrentQueue* queue = nullptr;
    // User-initiated at relative priority -1: the loops run at nice 1 (see niceValueFor).
    once.call([] { queue = new dispatch::ConcurrentQueue(kQueueLabel, dispatch::QualityOfService::userInitiated, -1); });
    return *queue;
}

std::size_t PlayerViewModel::liveHandles() { return s_liveHandles.load(); }

std::shared_ptr<PlayerViewModel> PlayerViewModel::make(std::shared_ptr<ui::Layer> layer)
{
    std::shared_ptr<PlayerViewModel> engine(new PlayerViewModel());
    engine->setDrawable(std::move(layer));
    return engine;
}

// Creation

void PlayerViewModel::setDrawable(std::shared_ptr<ui::Layer> layer)
{
    DISPATCH_ASSERT_MAIN();
    if (m_hadHandle)
        return;
    const auto* metal = dynamic_cast<const ui::MetalLayer*>(layer.get());
    if (!metal) {
        foundation::Log::system(kNotMetalLayer);
        return;
    }
    mpv_handle* mpv = mpv_create();
    if (!mpv)
        return;
    ++s_liveHandles;
    m_hadHandle = true;
    mpv_request_log_messages(mpv, "debug");
    std::int64_t wid = metal->surfaceHandle();
    logged(mpv_set_option(mpv, "wid", MPV_FORMAT_INT64, &wid), "option wid=" + std::to_string(wid));
    for (const auto& [name, value] : kStartupOptions)
        setOptionString(mpv, name, value);
    setOptions(mpv, m_option);
    if (m_subtitleFontName)
        setOptionString(mpv, "sub-font", m_subtitleFontName->c_str());
    logged(mpv_initialize(mpv), "initialize");
    {
        std::lock_guard lock(m_mutex);
        m_mpv = mpv;
    }
    std::uint64_t id = 1;
    for (const Observed& observed : kObserved)
        mpv_observe_property(mpv, id++, observed.name, observed.format);
    queue().async([weak = weak_from_this(), mpv] { runLoop(weak, mpv); });
}

bool PlayerViewModel::withHandle(const std::function<void(mpv_handle*)>& body) const
{
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return false;
    body(m_mpv);
    return true;
}

bool PlayerViewModel::hasHandle() const
{
    std::lock_guard lock(m_mutex);
    return m_mpv != nullptr;
}

mpv_handle* PlayerViewModel::_loopHandle() const
{
    std::lock_guard lock(m_mutex);
    return m_mpv;
}

// The event loop

void PlayerViewModel::runLoop(const std::weak_ptr<PlayerViewModel>& weak, mpv_handle* handle)
{
    for (;;) {
        const std::shared_ptr<PlayerViewModel> engine = weak.lock();
        if (!engine) {
            // Freed before shutdown: nothing else can reach the handle any more, and only this
            // thread ever destroys it.
            command(handle, {"quit"});
            destroyHandle(handle);
            return;
        }
        mpv_handle* mpv = engine->_loopHandle();
        if (!mpv)
            return;
        const mpv_event* event = mpv_wait_event(mpv, kWaitSeconds);
        if (event->event_id == MPV_EVENT_SHUTDOWN) {
            engine->destroy();
            return;
        }
        engine->handleEvent(*event);
    }
}

void PlayerViewModel::destroy()
{
    mpv_handle* mpv = nullptr;
    {
        std::lock_guard lock(m_mutex);
        mpv = std::exchange(m_mpv, nullptr);
    }
    if (mpv)
        destroyHandle(mpv);
}

void PlayerViewModel::handleEvent(const mpv_event& event)
{
    if (event.event_id == MPV_EVENT_COMMAND_REPLY && (event.reply_userdata & kSubtitleReplyTag) != 0) {
        if (event.error < 0)
            foundation::Log::system(std::string(kMpvFailedLog) + "sub-add: " + mpv_error_string(event.error));
        // A reply of an earlier load moves nothing on: its files were dropped with it.
        std::lock_guard lock(m_mutex);
        if (event.reply_userdata == subtitleReply(m_loadGeneration))
            _addNextSubtitle();
        return;
    }
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        if (event.data)
            _onStartFile(*static_cast<const mpv_event_start_file*>(event.data));
        return;
    case MPV_EVENT_END_FILE:
        if (event.data)
            _onEndFile(*static_cast<const mpv_event_end_file*>(event.data));
        return;
    case MPV_EVENT_FILE_LOADED:
        _onFileLoaded();
        return;
    case MPV_EVENT_PROPERTY_CHANGE:
        break;
    default:
        return;
    }
    const std::uint64_t id = event.reply_userdata;
    if (id < kTimePos || id > kCacheState)
        return;
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    if (!property || !property->data || property->format != kObserved[id - 1].format)
        return;
    // Until the current load has started, position, duration, end and cache are the earlier
    // file's; pause belongs to the player. A new url waits for a report past this check.
    std::unique_lock reporting(m_reportMutex, std::defer_lock);
    if (id != kPause && id != kPausedForCache) {
        reporting.lock();
        if (_awaitingStart())
            return;
    }
    switch (id) {
    case kTimePos:
        onProgressUpdate(*static_cast<const double*>(property->data));
        break;
    case kDuration:
        onDurationUpdate(*static_cast<const double*>(property->data));
        break;
    case kPausedForCache:
        onPlaystateUpdate(PlayerEventTypeBuffering, *static_cast<const int*>(property->data));
        break;
    case kPause: {
        const int flag = *static_cast<const int*>(property->data);
        m_isPlaying = flag == 0;
        onPlaystateUpdate(PlayerEventTypePause, flag);
        break;
    }
    case kEofReached: {
        // A seek back from the end turns the flag off again: the file is no longer at its end.
        const bool atEnd = *static_cast<const int*>(property->data) == 1;
        m_reachedEnd = atEnd;
        if (atEnd) {
            m_isPlaying = false;
            onPlaystateUpdate(PlayerEventTypeEndOfFile, 1);
        }
        break;
    }
    case kCacheState:
        updateSeekableRanges(*static_cast<const mpv_node*>(property->data));
        break;
    default: // the aspect is observed but not acted on
        break;
    }
}

bool PlayerViewModel::_awaitingStart() const
{
    std::lock_guard lock(m_mutex);
    return m_awaitingStart;
}

bool PlayerViewModel::_loadPending() const
{
    return (m_anyEntry || !m_loadEntries.empty()) && !m_fileLoaded;
}

bool PlayerViewModel::_isLoadEntry(std::int64_t id) const
{
    if (m_anyEntry)
        return true;
    return std::any_of(m_loadEntries.begin(), m_loadEntries.end(),
                       [id](const auto& range) { return id >= range.first && id <= range.second; });
}

void PlayerViewModel::_onStartFile(const mpv_event_start_file& start)
{
    std::lock_guard lock(m_mutex);
    m_startedEntry = start.playlist_entry_id;
    if (_isLoadEntry(start.playlist_entry_id))
        m_awaitingStart = false;
}

void PlayerViewModel::_onEndFile(const mpv_event_end_file& end)
{
    if (end.reason == MPV_END_FILE_REASON_ERROR)
        foundation::Log::system(kEndFileErrorLog + std::to_string(end.playlist_entry_id) + ": "
                                + mpv_error_string(end.error));
    std::lock_guard lock(m_mutex);
    // A playlist among the load's entries is replaced by its own entries, which mpv numbers
    // one after the other: any of them that mpv goes on to play is the load's file. The
    // earlier entries stay the load's, and nothing of it plays until one of the new ones starts.
    if (end.reason == MPV_END_FILE_REASON_REDIRECT && !m_anyEntry && _isLoadEntry(end.playlist_entry_id)
        && end.playlist_insert_num_entries > 0) {
        m_loadEntries.emplace_back(end.playlist_insert_id, end.playlist_insert_id + end.playlist_insert_num_entries - 1);
        m_awaitingStart = true;
    }
}

void PlayerViewModel::_onFileLoaded()
{
    std::lock_guard lock(m_mutex);
    if (!_isLoadEntry(m_startedEntry) || m_awaitingStart || !m_mpv)
        return; // a late event of an earlier file
    if (std::exchange(m_resumeOnLoad, false)) {
        int flag = 0;
        setProperty(m_mpv, "pause", MPV_FORMAT_FLAG, &flag, "no");
    }
    // End of file cleared the play state, and "pause" does not change when the next file
    // starts: read it again for the file that has just loaded.
    int paused = 0;
    if (mpv_get_property(m_mpv, "pause", MPV_FORMAT_FLAG, &paused) >= 0)
        m_isPlaying = paused == 0;
    m_fileLoaded = true;
    if (!m_subtitleInFlight)
        _addNextSubtitle();
}

void PlayerViewModel::updateSeekableRanges(const mpv_node& node)
{
    auto ranges = std::make_shared<std::vector<PlayerSeekableModel>>();
    const mpv_node_list* map = node.format == MPV_FORMAT_NODE_MAP ? node.u.list : nullptr;
    for (int i = 0; map && map->keys && i < map->num; ++i) {
        const mpv_node& value = map->values[i];
        if (!map->keys[i] || std::strcmp(map->keys[i], "seekable-ranges") != 0 || value.format != MPV_FORMAT_NODE_ARRAY)
            continue;
        const mpv_node_list* array = value.u.list;
        for (int r = 0; array && r < array->num; ++r) {
            PlayerSeekableModel range;
            const mpv_node& element = array->values[r];
            const mpv_node_list* entries = element.format == MPV_FORMAT_NODE_MAP ? element.u.list : nullptr;
            for (int e = 0; entries && entries->keys && e < entries->num; ++e) {
                if (entries->values[e].format != MPV_FORMAT_DOUBLE || !entries->keys[e])
                    continue;
                if (std::strcmp(entries->keys[e], "start") == 0)
                    range.setStart(entries->values[e].u.double_);
                else if (std::strcmp(entries->keys[e], "end") == 0)
                    range.setEnd(entries->values[e].u.double_);
            }
            ranges->push_back(range);
        }
        break;
    }
    std::atomic_store(&m_seekableRanges, PlayerSeekableRanges(std::move(ranges)));
    onPlaystateUpdate(PlayerEventTypeSeekableRanges, 1);
}

// Reports

void PlayerViewModel::setDelegate(std::weak_ptr<VideoPlayerDelegate> delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = std::move(delegate);
}

std::shared_ptr<VideoPlayerDelegate> PlayerViewModel::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_delegate.lock();
}

void PlayerViewModel::report(PlayerEventType code, foundation::Dictionary data)
{
    // Called without any lock held: the delegate may call back into the engine.
    if (const std::shared_ptr<VideoPlayerDelegate> target = delegate())
        target->onPlayEvent(code, data);
}

void PlayerViewModel::onProgressUpdate(double seconds) { report(PlayerEventTypeProgress, {{"time", seconds}}); }

void PlayerViewModel::onDurationUpdate(double seconds)
{
    // Toward zero; below zero (and not a number) gives 0, beyond the range the largest value.
    m_duration = foundation::saturatingCast<std::uint64_t>(seconds);
    report(PlayerEventTypeDuration, {{"duration", seconds}});
}

void PlayerViewModel::onPlaystateUpdate(PlayerEventType code, std::int32_t state)
{
    report(code, {{"state", state}});
}

// Commands

void PlayerViewModel::quit()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (m_mpv)
        command(m_mpv, {"quit"});
}

void PlayerViewModel::setOption(const foundation::Dictionary& option)
{
    DISPATCH_ASSERT_MAIN();
    m_option = option;
    applyOption(m_option);
}

void PlayerViewModel::applyOption(const foundation::Dictionary& option)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (m_mpv)
        setOptions(m_mpv, option);
}

void PlayerViewModel::loadVideo(const std::optional<std::string>& url)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard reporting(m_reportMutex);
    std::lock_guard lock(m_mutex);
    if (!m_mpv || !url)
        return;
    _dropSubtitles();
    // mpv may pause itself at the end of a file it keeps open ("keep-open-pause"), even after
    // this call until the new file replaces the old: a new url given after the end plays, so
    // the pause is cleared now and again once the new file has loaded.
    m_resumeOnLoad = m_reachedEnd.exchange(false);
    if (m_resumeOnLoad) {
        int flag = 0;
        setProperty(m_mpv, "pause", MPV_FORMAT_FLAG, &flag, "no");
    }
    m_duration = 0;
    std::atomic_store(&m_seekableRanges, PlayerSeekableRanges());
    const std::int64_t entry = loadFile(m_mpv, *url, kAnyEntry);
    m_anyEntry = entry == kAnyEntry;
    m_loadEntries.clear();
    if (!m_anyEntry)
        m_loadEntries.emplace_back(entry, entry);
    m_awaitingStart = !m_anyEntry;
}

void PlayerViewModel::play()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (m_mpv)
        command(m_mpv, {"play"});
}

void PlayerViewModel::resume()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    // The last call wins. mpv may still pause the earlier file at its end: the play is given
    // again once the new file has loaded.
    if (_loadPending())
        m_resumeOnLoad = true;
    int flag = 0;
    setProperty(m_mpv, "pause", MPV_FORMAT_FLAG, &flag, "no");
}

void PlayerViewModel::pause()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    if (_loadPending()) {
        // The last call wins over the play pending for the load. A toggle would undo a pause
        // that mpv gives the earlier file at its end in the meantime.
        m_resumeOnLoad = false;
        int flag = 1;
        setProperty(m_mpv, "pause", MPV_FORMAT_FLAG, &flag, "yes");
        return;
    }
    command(m_mpv, {"cycle", "pause"});
}

void PlayerViewModel::stop()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    _dropSubtitles();
    m_resumeOnLoad = false;
    // Until the next load starts, what comes is the stopped file's.
    m_loadEntries.clear();
    m_anyEntry = false;
    m_awaitingStart = true;
    command(m_mpv, {"stop"});
}

void PlayerViewModel::seek(std::uint64_t seconds)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (m_mpv)
        command(m_mpv, {"seek", std::to_string(seconds).c_str(), "absolute"});
}

void PlayerViewModel::seekRelative(std::int64_t seconds)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    const std::string text = std::to_string(seconds);
    foundation::Log::system(kSeekRelativeLog + text);
    command(m_mpv, {"seek", text.c_str(), "relative+exact"});
}

void PlayerViewModel::jumpForward(std::int64_t seconds) { seekRelative(seconds); }

void PlayerViewModel::jumpBackward(std::int64_t seconds) { seekRelative(negated(seconds)); }

void PlayerViewModel::setSubtitleFont(const std::optional<std::string>& name)
{
    DISPATCH_ASSERT_MAIN();
    m_subtitleFontName = name;
    std::lock_guard lock(m_mutex);
    if (m_mpv && name)
        setOptionString(m_mpv, "sub-font", name->c_str());
}

void PlayerViewModel::loadSubtitles(const std::vector<std::string>& urls)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    m_pendingSubtitles.insert(m_pendingSubtitles.end(), urls.begin(), urls.end());
    if (!m_subtitleInFlight)
        _addNextSubtitle();
}

void PlayerViewModel::_addNextSubtitle()
{
    // mpv runs asynchronous "sub-add" commands side by side, so files sent together could land
    // in any order: each one is sent when the previous one has been answered.
    m_subtitleInFlight = false;
    while (m_mpv && m_fileLoaded && !m_pendingSubtitles.empty()) {
        const std::string url = std::move(m_pendingSubtitles.front());
        m_pendingSubtitles.pop_front();
        const char* args[] = {"sub-add", url.c_str(), "auto", nullptr};
        if (logged(mpv_command_async(m_mpv, subtitleReply(m_loadGeneration), args), "sub-add " + url) >= 0) {
            m_subtitleInFlight = true;
            return;
        }
    }
}

void PlayerViewModel::_dropSubtitles()
{
    // The file in flight is mpv's: it aborts a "sub-add" when the playback it was sent for ends.
    m_subtitleInFlight = false;
    m_pendingSubtitles.clear();
    m_fileLoaded = false;
    ++m_loadGeneration;
}

void PlayerViewModel::keepaspect()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    int flag = -1; // nonzero: yes
    setProperty(m_mpv, "keepaspect", MPV_FORMAT_FLAG, &flag, "yes");
}

// Tracks

std::optional<std::vector<PlayerTrackModel>> PlayerViewModel::tracks()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return std::nullopt;
    std::vector<PlayerTrackModel> list;
    std::int64_t count = 0;
    if (mpv_get_property(m_mpv, "track-list/count", MPV_FORMAT_INT64, &count) < 0)
        count = 0;
    char name[64];
    for (std::int64_t i = 0; i < count; ++i) {
        PlayerTrackModel track;
        std::snprintf(name, sizeof name, "track-list/%lld/type", static_cast<long long>(i));
        const std::string type = getString(m_mpv, name).value_or("");
        std::snprintf(name, sizeof name, "track-list/%lld/id", static_cast<long long>(i));
        std::int64_t id = 0;
        if (mpv_get_property(m_mpv, name, MPV_FORMAT_INT64, &id) < 0)
            id = 0;
        std::snprintf(name, sizeof name, "track-list/%lld/lang", static_cast<long long>(i));
        track.setLang(getString(m_mpv, name).value_or(""));
        std::snprintf(name, sizeof name, "track-list/%lld/title", static_cast<long long>(i));
        track.setTitle(getString(m_mpv, name).value_or(""));
        track.setID(std::to_string(id));
        track.setType(PlayerTrackModel::typeForMpvType(type));
        list.push_back(std::move(track));
    }
    return list;
}

namespace {

std::optional<std::vector<PlayerTrackModel>> ofType(std::optional<std::vector<PlayerTrackModel>> all, PlayerTrackType type)
{
    if (!all)
        return std::nullopt;
    std::vector<PlayerTrackModel> kept;
    for (PlayerTrackModel& track : *all)
        if (track.type() == type)
            kept.push_back(std::move(track));
    return kept;
}

} // namespace

std::optional<std::vector<PlayerTrackModel>> PlayerViewModel::subtitles() { return ofType(tracks(), PlayerTrackTypeSubtitle); }

std::optional<std::vector<PlayerTrackModel>> PlayerViewModel::audios() { return ofType(tracks(), PlayerTrackTypeAudio); }

std::optional<std::vector<PlayerTrackModel>> PlayerViewModel::videos() { return ofType(tracks(), PlayerTrackTypeVideo); }

std::optional<std::string> PlayerViewModel::currentSubtitleID()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    return m_mpv ? getString(m_mpv, "sid") : std::nullopt;
}

std::optional<std::string> PlayerViewModel::currentAudioID()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    return m_mpv ? getString(m_mpv, "aid") : std::nullopt;
}

std::optional<std::string> PlayerViewModel::currentVideoID()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    return m_mpv ? getString(m_mpv, "vid") : std::nullopt;
}

void PlayerViewModel::useSubtitle(const std::string& id)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (m_mpv)
        logged(mpv_set_property_string(m_mpv, "sid", id.c_str()), "property sid=" + id);
}

void PlayerViewModel::useAudio(const std::string& id)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (m_mpv)
        logged(mpv_set_property_string(m_mpv, "aid", id.c_str()), "property aid=" + id);
}

void PlayerViewModel::useVideo(const std::string& id)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (m_mpv)
        logged(mpv_set_property_string(m_mpv, "vid", id.c_str()), "property vid=" + id);
}

// Volume and brightness

double PlayerViewModel::volume()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    return m_mpv ? readVolume(m_mpv) : 0;
}

void PlayerViewModel::volumeUp(double step)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    double volume = readVolume(m_mpv) + step * 100;
    if (!std::isfinite(volume) || volume > 100)
        return;
    setProperty(m_mpv, "volume", MPV_FORMAT_DOUBLE, &volume, std::to_string(volume));
}

void PlayerViewModel::volumeDown(double step)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    double volume = readVolume(m_mpv) - step * 100;
    if (!std::isfinite(volume) || volume < 0)
        return;
    setProperty(m_mpv, "volume", MPV_FORMAT_DOUBLE, &volume, std::to_string(volume));
}

std::int64_t PlayerViewModel::brightness()
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    return m_mpv ? readBrightness(m_mpv) : 0;
}

void PlayerViewModel::brightnessUp(std::int64_t change) { _updateBrightness(change); }

void PlayerViewModel::brightnessDown(std::int64_t change) { _updateBrightness(negated(change)); }

void PlayerViewModel::_updateBrightness(std::int64_t change)
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    if (!m_mpv)
        return;
    std::int64_t brightness = 0;
    if (__builtin_add_overflow(readBrightness(m_mpv), change, &brightness))
        brightness = change > 0 ? 100 : 0;
    brightness = std::clamp<std::int64_t>(brightness, 0, 100);
    setProperty(m_mpv, "brightness", MPV_FORMAT_INT64, &brightness, std::to_string(brightness));
}

// Play state

bool PlayerViewModel::isAtEnd() const
{
    DISPATCH_ASSERT_MAIN();
    std::lock_guard lock(m_mutex);
    int flag = 0;
    // Until the new url's file has loaded, mpv's flag is the earlier file's.
    return m_mpv && !_loadPending() && mpv_get_property(m_mpv, "eof-reached", MPV_FORMAT_FLAG, &flag) >= 0 && flag != 0;
}
