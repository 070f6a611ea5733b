#pragma once

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Player/PlayerViewModel.h"

#include <mpv/client.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

inline std::string fixture(const std::string& name)
{
    const char* dir = std::getenv("VELMORA_FIXTURES");
    return (dir ? std::string(dir) : std::string(VELMORA_BINARY_DIR) + "/fixtures") + "/" + name;
}

// mpv runs several times slower under the sanitizers' interceptors; the waits below end as soon
// as their condition holds, so their limits are stretched there at no cost.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kWaitScale = 4;
#else
constexpr double kWaitScale = 1;
#endif

// Waits on the main run loop; never longer than `seconds` (times kWaitScale).
inline bool waitUntil(const std::function<bool()>& done, double seconds = 10.0)
{
    return dispatch::RunLoop::main().runUntil(done, seconds * kWaitScale);
}

inline std::size_t threadCount()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Records every play event, from the loop's thread. An optional hook runs inside the callback.
class Recorder final : public VideoPlayerDelegate {
public:
    struct Event {
        PlayerEventType code;
        foundation::Dictionary data;
    };

    void onPlayEvent(PlayerEventType code, const foundation::Dictionary& data) override
    {
        std::function<void(PlayerEventType)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back({code, data});
            hook = m_hook;
        }
        if (hook)
            hook(code);
    }

    void setHook(std::function<void(PlayerEventType)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    std::vector<Event> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<Event> events(PlayerEventType code) const
    {
        std::vector<Event> kept;
        for (Event& e : events())
            if (e.code == code)
                kept.push_back(std::move(e));
        return kept;
    }
    std::size_t count(PlayerEventType code) const { return events(code).size(); }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    // Waits for an event of `code` whose payload satisfies `match`.
    bool waitFor(PlayerEventType code, const std::function<bool(const foundation::Dictionary&)>& match = {},
                 double seconds = 10.0)
    {
        return waitUntil([&] {
            for (const Event& e : events(code))
                if (!match || match(e.data))
                    return true;
            return false;
        }, seconds);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::function<void(PlayerEventType)> m_hook;
};

// A weak second client on a running engine's mpv core that keeps the commands mpv runs, as mpv
// logs them ("seek, flags=..., args=[...]"). It reads on after the core's shutdown event, so
// that commands sent during the shutdown are kept too, and leaves only when it is destroyed
// (the core ends once the probe has gone).
class CommandProbe {
public:
    explicit CommandProbe(const PlayerViewModel& engine)
    {
        engine.withHandle([this](mpv_handle* core) { m_mpv = mpv_create_weak_client(core, "probe"); });
        if (!m_mpv)
            throw std::runtime_error("command probe: the engine has no handle");
        mpv_request_log_messages(m_mpv, "debug");
        m_thread = std::thread([this] { run(); });
    }
    // Returns within a fifth of a second: the reader waits no longer than that per event.
    ~CommandProbe()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_thread.join();
    }
    CommandProbe(const CommandProbe&) = delete;
    CommandProbe& operator=(const CommandProbe&) = delete;

    std::vector<std::string> commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    // True once the core has begun to shut down.
    bool sawShutdown() const
    {
        std::lock_guard lock(m_mutex);
        return m_sawShutdown;
    }
    std::size_t count(const std::string& name) const
    {
        std::size_t n = 0;
        for (const std::string& c : commands())
            n += c.rfind(name + ",", 0) == 0;
        return n;
    }

private:
    void run()
    {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
            }
            const mpv_event* event = mpv_wait_event(m_mpv, 0.2);
            if (event->event_id == MPV_EVENT_SHUTDOWN) {
                std::lock_guard lock(m_mutex);
                m_sawShutdown = true;
            }
            keep(*event);
        }
        std::lock_guard lock(m_mutex);
        mpv_destroy(m_mpv);
        m_mpv = nullptr;
    }

    void keep(const mpv_event& event)
    {
        static const std::string marker = "Run command: ";
        if (event.event_id != MPV_EVENT_LOG_MESSAGE)
            return;
        const std::string text = static_cast<const mpv_event_log_message*>(event.data)->text;
        if (text.rfind(marker, 0) == 0) {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(text.substr(marker.size()));
        }
    }

    mutable std::mutex m_mutex;
    mpv_handle* m_mpv{nullptr};
    bool m_stopping{false};
    bool m_sawShutdown{false};
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

// Reads a property of the engine's running mpv as text ("" when unavailable).
inline std::string property(const PlayerViewModel& engine, const char* name)
{
    std::string copy;
    engine.withHandle([&](mpv_handle* mpv) {
        char* text = mpv_get_property_string(mpv, name);
        copy = text ? text : "";
        mpv_free(text);
    });
    return copy;
}

// -1 when unavailable.
inline double doubleProperty(const PlayerViewModel& engine, const char* name)
{
    double value = -1;
    engine.withHandle([&](mpv_handle* mpv) {
        if (mpv_get_property(mpv, name, MPV_FORMAT_DOUBLE, &value) < 0)
            value = -1;
    });
    return value;
}

// Sets a property of the engine's running mpv behind the engine's back; false without a handle.
inline bool setProperty(const PlayerViewModel& engine, const char* name, mpv_format format, void* value)
{
    bool set = false;
    engine.withHandle([&](mpv_handle* mpv) { set = mpv_set_property(mpv, name, format, value) >= 0; });
    return set;
}

// An engine on a MetalLayer with null outputs.
inline std::shared_ptr<PlayerViewModel> headlessEngine(foundation::Dictionary extra = foundation::Dictionary::object())
{
    auto engine = PlayerViewModel::make(ui::MetalLayer::make());
    foundation::Dictionary option = {{"vo", "null"}, {"ao", "null"}};
    option.update(extra);
    engine->setOption(option);
    return engine;
}

// stop, quit and wait for the shutdown to clear the handle.
inline bool shutDown(PlayerViewModel& engine)
{
    engine.stop();
    engine.quit();
    return waitUntil([&] { return !engine.hasHandle(); });
}

} // namespace enginetest
