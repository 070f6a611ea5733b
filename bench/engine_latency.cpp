// Latency from a property change inside mpv to the callback: the engine's delegate against a
// bare client loop. The "pause" property is toggled from this thread while a clip plays.
#include "engine_bare.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Player/PlayerViewModel.h"

#include <condition_variable>
#include <mutex>

namespace {

constexpr int kSamples = 300;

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

// `withHandle` runs a function with the client's handle.
template <typename WithHandle>
std::vector<double> measure(WithHandle&& withHandle, Signal& signal)
{
    std::vector<double> latencies;
    for (int i = 0; i < kSamples; ++i) {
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
    return latencies;
}

void print(const char* name, const std::vector<double>& l)
{
    std::printf("%-8s samples %3zu  median %7.1f us  p90 %7.1f us  p99 %7.1f us\n", name, l.size(),
                bench::percentile(l, 0.5) * 1e6, bench::percentile(l, 0.9) * 1e6, bench::percentile(l, 0.99) * 1e6);
}

} // namespace

int main()
{
    dispatch::RunLoop::main();
    const std::string clip = bench::fixture("clip10.mkv");

    // Two rounds each, alternating, so that neither side gains from running second.
    std::vector<double> engineLatencies;
    std::vector<double> bareLatencies;
    for (int round = 0; round < 2; ++round) {
        {
            Signal signal;
            auto delegate = std::make_shared<PauseDelegate>(signal);
            auto engine = PlayerViewModel::make(ui::MetalLayer::make());
            engine->setOption({{"vo", "null"}, {"ao", "null"}});
            engine->setDelegate(delegate);
            engine->loadVideo(clip);
            dispatch::RunLoop::main().runUntil([&] { return engine->isPlaying(); }, 10);
            const auto l = measure([&](const auto& body) { engine->withHandle(body); }, signal);
            engineLatencies.insert(engineLatencies.end(), l.begin(), l.end());
            engine->quit();
            dispatch::RunLoop::main().runUntil([&] { return !engine->hasHandle(); }, 10);
        }
        {
            Signal signal;
            bench::BareClient bare([&](std::uint64_t id, const mpv_event_property& p) {
                if (id == 5 && p.format == MPV_FORMAT_FLAG)
                    signal.seen(*static_cast<const int*>(p.data));
            });
            bare.load(clip);
            signal.waitFor(0);
            const auto l = measure([&](const auto& body) { body(bare.mpv()); }, signal);
            bareLatencies.insert(bareLatencies.end(), l.begin(), l.end());
        }
    }

    std::printf("latency: property change in mpv -> callback (pause toggled %d times during playback, per side)\n", 2 * kSamples);
    print("engine", engineLatencies);
    print("bare", bareLatencies);
    const double bareMedian = bench::percentile(bareLatencies, 0.5);
    std::printf("ratio engine/bare: median %.2f  p90 %.2f\n",
                bareMedian > 0 ? bench::percentile(engineLatencies, 0.5) / bareMedian : 0,
                bench::percentile(bareLatencies, 0.9) > 0
                    ? bench::percentile(engineLatencies, 0.9) / bench::percentile(bareLatencies, 0.9) : 0);
    return 0;
}
