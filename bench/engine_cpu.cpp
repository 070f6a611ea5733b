// CPU time of the whole process to play a 10-second clip with null outputs to its end: through
// the engine, against the bare client with the same options.
#include "engine_bare.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Player/PlayerViewModel.h"

#include <atomic>

namespace {

constexpr int kRuns = 2;

struct Result {
    double cpu{0};
    double wall{0};
};

class EndDelegate final : public VideoPlayerDelegate {
public:
    void onPlayEvent(PlayerEventType code, const foundation::Dictionary&) override { ended = ended || code == PlayerEventTypeEndOfFile; }
    std::atomic<bool> ended{false};
};

Result throughEngine(const std::string& clip)
{
    auto delegate = std::make_shared<EndDelegate>();
    auto engine = PlayerViewModel::make(ui::MetalLayer::make());
    engine->setOption({{"vo", "null"}, {"ao", "null"}});
    engine->setDelegate(delegate);
    const double cpu = bench::cpuSeconds();
    const double wall = bench::now();
    engine->loadVideo(clip);
    dispatch::RunLoop::main().runUntil([&] { return delegate->ended.load(); }, 60);
    const Result result{bench::cpuSeconds() - cpu, bench::now() - wall};
    engine->quit();
    dispatch::RunLoop::main().runUntil([&] { return !engine->hasHandle(); }, 10);
    return result;
}

Result throughBareClient(const std::string& clip)
{
    std::atomic<bool> ended{false};
    bench::BareClient bare([&](std::uint64_t id, const mpv_event_property& p) {
        if (id == 6 && p.format == MPV_FORMAT_FLAG && *static_cast<const int*>(p.data) == 1)
            ended = true;
    });
    const double cpu = bench::cpuSeconds();
    const double wall = bench::now();
    bare.load(clip);
    while (!ended && bench::now() - wall < 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return {bench::cpuSeconds() - cpu, bench::now() - wall};
}

} // namespace

int main()
{
    dispatch::RunLoop::main();
    const std::string clip = bench::fixture("clip10.mkv");
    Result engine, bare;
    for (int run = 0; run < kRuns; ++run) {
        const Result e = throughEngine(clip);
        const Result b = throughBareClient(clip);
        std::printf("run %d: engine cpu %.3f s (wall %.2f s)  bare cpu %.3f s (wall %.2f s)\n", run + 1, e.cpu, e.wall, b.cpu, b.wall);
        engine.cpu += e.cpu;
        bare.cpu += b.cpu;
    }
    std::printf("cpu: playing clip10.mkv (10 s, 640x360, null outputs), mean of %d runs\n", kRuns);
    std::printf("engine %.3f s  bare %.3f s  ratio engine/bare %.2f\n", engine.cpu / kRuns, bare.cpu / kRuns,
                bare.cpu > 0 ? engine.cpu / bare.cpu : 0);
    return 0;
}
