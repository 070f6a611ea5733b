#pragma once
// Bare libmpv clients for the engine benchmarks. `BareClient` copies the engine's set-up: the
// same options, log level and observed properties, and a plain event loop that hands property
// changes to a callback. `MinimalClient` does the least a client must: null outputs, no log
// request, only the properties it is told to observe, every event handed to a callback.

#include "process.h"

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// A flag one thread sets and another waits for, with a limit.
class Flag {
public:
    void set()
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        m_changed.notify_all();
    }
    bool wait(double seconds)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_set; });
    }
    bool isSet()
    {
        std::lock_guard lock(m_mutex);
        return m_set;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set{false};
};

// A client's handle and its event thread: the thread waits for events (`waitSeconds` at a time,
// as the engine's loop does; negative: for ever) and hands each one but the shutdown to
// `onEvent`. The destructor sends "quit", joins the thread and destroys the handle.
class Client {
public:
    using EventCallback = std::function<void(const mpv_event&)>;

    ~Client()
    {
        const char* quit[] = {"quit", nullptr};
        mpv_command(m_mpv, quit);
        m_thread.join();
        mpv_destroy(m_mpv);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    mpv_handle* mpv() const { return m_mpv; }
    void load(const std::string& path)
    {
        const char* args[] = {"loadfile", path.c_str(), "replace", nullptr};
        mpv_command(m_mpv, args);
    }

protected:
    // `mpv` is initialised and observes what it needs.
    Client(mpv_handle* mpv, double waitSeconds, EventCallback onEvent)
        : m_mpv(mpv)
        , m_onEvent(std::move(onEvent))
        , m_thread([this, waitSeconds] { run(waitSeconds); })
    {
    }

private:
    void run(double waitSeconds)
    {
        for (;;) {
            const mpv_event* event = mpv_wait_event(m_mpv, waitSeconds);
            if (event->event_id == MPV_EVENT_SHUTDOWN)
                return;
            m_onEvent(*event);
        }
    }

    mpv_handle* m_mpv;
    EventCallback m_onEvent;
    std::thread m_thread; // last: starts once the members above are set
};

using Observed = std::vector<std::pair<const char*, mpv_format>>;

// Observes `observed` with ids 1, 2, ... in order.
inline void observe(mpv_handle* mpv, const Observed& observed)
{
    std::uint64_t id = 1;
    for (const auto& [name, format] : observed)
        mpv_observe_property(mpv, id++, name, format);
}

class BareClient : public Client {
public:
    // (observe id, the property change event)
    using Callback = std::function<void(std::uint64_t, const mpv_event_property&)>;

    explicit BareClient(Callback callback)
        : Client(setUp(this), 1.0, [callback = std::move(callback)](const mpv_event& event) {
            if (event.event_id == MPV_EVENT_PROPERTY_CHANGE)
                callback(event.reply_userdata, *static_cast<const mpv_event_property*>(event.data));
        })
    {
    }

private:
    // `self` only gives the "wid" a value, as the engine gives its surface's.
    static mpv_handle* setUp(const void* self)
    {
        mpv_handle* mpv = mpv_create();
        mpv_request_log_messages(mpv, "debug");
        std::int64_t wid = reinterpret_cast<std::intptr_t>(self);
        mpv_set_option(mpv, "wid", MPV_FORMAT_INT64, &wid);
        const char* options[][2] = {{"subs-match-os-language", "yes"}, {"subs-fallback", "yes"}, {"vo", "gpu-next"},
                                    {"gpu-api", "vulkan"}, {"hwdec", "videotoolbox"}, {"keep-open", "yes"},
                                    {"user-agent", "Velmora"}};
        for (auto& option : options)
            mpv_set_option_string(mpv, option[0], option[1]);
        mpv_initialize(mpv);
        mpv_set_option_string(mpv, "vo", "null");
        mpv_set_option_string(mpv, "ao", "null");
        observe(mpv, {{"time-pos", MPV_FORMAT_DOUBLE}, {"duration", MPV_FORMAT_DOUBLE}, {"video-params/aspect", MPV_FORMAT_DOUBLE},
                      {"paused-for-cache", MPV_FORMAT_FLAG}, {"pause", MPV_FORMAT_FLAG}, {"eof-reached", MPV_FORMAT_FLAG},
                      {"demuxer-cache-state", MPV_FORMAT_NODE}});
        return mpv;
    }
};

class MinimalClient : public Client {
public:
    using Callback = EventCallback;

    MinimalClient(const Observed& observed, Callback callback)
        : Client(setUp(observed), -1, std::move(callback))
    {
    }

private:
    static mpv_handle* setUp(const Observed& observed)
    {
        mpv_handle* mpv = mpv_create();
        mpv_set_option_string(mpv, "vo", "null");
        mpv_set_option_string(mpv, "ao", "null");
        mpv_initialize(mpv);
        observe(mpv, observed);
        return mpv;
    }
};

} // namespace bench
