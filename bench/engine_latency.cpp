// Latency from a property change inside mpv to the client's callback: the engine's delegate,
// a bare client with the engine's set-up, and a minimal client that observes "pause" alone.
// Each repetition plays the clip in a fresh client and toggles "pause" from this thread; its
// figure is the median latency of those toggles.
//   bench_engine_latency [--repetitions=N]
#include "engine_bare.h"
#include "engine_sides.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Player/PlayerViewModel.h"

namespace {

constexpr int kToggles = 100;

// Where a callback reports the pause flag it saw, and when.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    int flag{-1};
    double at{0};

    void seen(int value)
    {
        std::lock_guard lock(mutex);
        flag = value;
        at = bench::now();
        changed.notify_all();
    }
    // Waits for `value`; returns when it was seen, or 0 after a timeout.
    double waitFor(int value)
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return flag == value; }))
            return 0;
        return at;
    }
};

class PauseDelegate final : public VideoPlayerDelegate {
public:
    explicit PauseDelegate(Signal& signal) : m_signal(signal) {}
    void onPlayEvent(PlayerEventType code, const foundation::Dictionary& data) override
    {
        if (code == PlayerEventTypePause)
            m_signal.seen(data["state"].get<int>());
    }

private:
    Signal& m_signal;
};

// The median latency of kToggles pause toggles. `withHandle` runs a function with the client's
// handle.
template <typename WithHandle>
double measure(WithHandle&& withHandle, Signal& signal)
{
    std::vector<double> latencies;
    for (int i = 0; i < kToggles; ++i) {
        int flag = (i % 2 == 0) ? 1 : 0;
        double start = 0;
        withHandle([&](mpv_handle* mpv) {
            start = bench::now();
            mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &flag);
        });
        const double seen = signal.waitFor(flag);
        if (seen > 0)
            latencies.push_back(seen - start);
    }
    return bench::median(latencies);
}

double throughEngine(const std::string& clip)
{
    Signal signal;
    auto delegate = std::make_shared<PauseDelegate>(signal);
    auto engine = PlayerViewModel::make(ui::MetalLayer::make());
    engine->setOption({{"vo", "null"}, {"ao", "null"}});
    engine->setDelegate(delegate);
    engine->loadVideo(clip);
    dispatch::RunLoop::main().runUntil([&] { return engine->isPlaying(); }, 10);
    const double latency = measure([&](const auto& body) { engine->withHandle(body); }, signal);
    engine->quit();
    dispatch::RunLoop::main().runUntil([&] { return !engine->hasHandle(); }, 10);
    return latency;
}

double throughBareClient(const std::string& clip)
{
    Signal signal;
    bench::BareClient bare([&](std::uint64_t id, const mpv_event_property& p) {
        if (id == 5 && p.format == MPV_FORMAT_FLAG)
            signal.seen(*static_cast<const int*>(p.data));
    });
    bare.load(clip);
    signal.waitFor(0);
    return measure([&](const auto& body) { body(bare.mpv()); }, signal);
}

double throughMinimalClient(const std::string& clip)
{
    Signal signal;
    bench::MinimalClient minimal({{"pause", MPV_FORMAT_FLAG}}, [&](const mpv_event& event) {
        if (event.event_id != MPV_EVENT_PROPERTY_CHANGE)
            return;
        const auto* p = static_cast<const mpv_event_property*>(event.data);
        if (p->format == MPV_FORMAT_FLAG)
            signal.seen(*static_cast<const int*>(p->data));
    });
    minimal.load(clip);
    signal.waitFor(0);
    return measure([&](const auto& body) { body(minimal.mpv()); }, signal);
}

} // namespace

int main(int argc, char** argv)
{
    dispatch::RunLoop::main();
    const std::string clip = bench::fixture("clip10.mkv");
    const int repetitions = bench::repetitions(argc, argv);
    std::vector<bench::Side> sides = {
        {"engine", [&] { return throughEngine(clip); }, {}, "engine"},
        {"bare (engine's set-up)", [&] { return throughBareClient(clip); }, {}, "bare"},
        {"minimal", [&] { return throughMinimalClient(clip); }, {}, "minimal"},
    };
    bench::interleave(sides, repetitions);
    std::printf("latency: property change in mpv -> callback, median of %d pause toggles per run, 1 warm-up + %d runs per side, interleaved\n",
                kToggles, repetitions);
    bench::print(sides, "us", 1e6);
    return 0;
}
