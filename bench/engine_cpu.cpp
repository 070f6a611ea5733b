// CPU time to play a 10-second clip with null outputs to its end: through the engine, through a
// bare client with the engine's set-up, and through a minimal client. Each run is a child
// process of this program, so that one run's threads and caches do not carry over to the next;
// it gives two figures: the CPU of the child from "loadfile" to the end of the file (all its
// threads), and the CPU of the whole child process, start-up and teardown included.
//   bench_engine_cpu [--repetitions=N]
#include "engine_bare.h"
#include "engine_sides.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Player/PlayerViewModel.h"

#include <filesystem>

namespace {

constexpr double kPlayLimit = 60;
constexpr const char* kChildFlag = "--child";

class EndDelegate final : public VideoPlayerDelegate {
public:
    void onPlayEvent(PlayerEventType code, const foundation::Dictionary&) override
    {
        if (code == PlayerEventTypeEndOfFile)
            ended.set();
    }
    bench::Flag ended;
};

// Plays `clip` to its end through `side` in this process; the CPU seconds it took, or a
// negative number when the end did not come.
double play(const std::string& side, const std::string& clip)
{
    if (side == "empty") // the program's own start-up and exit, with no client at all
        return 0;
    if (side == "engine") {
        dispatch::RunLoop::main();
        auto delegate = std::make_shared<EndDelegate>();
        auto engine = PlayerViewModel::make(ui::MetalLayer::make());
        engine->setOption({{"vo", "null"}, {"ao", "null"}});
        engine->setDelegate(delegate);
        const double cpu = bench::cpuSeconds();
        engine->loadVideo(clip);
        const bool ended = delegate->ended.wait(kPlayLimit);
        const double used = bench::cpuSeconds() - cpu;
        engine->quit();
        dispatch::RunLoop::main().runUntil([&] { return !engine->hasHandle(); }, 10);
        return ended ? used : -1;
    }
    bench::Flag ended;
    if (side == "bare") {
        bench::BareClient bare([&](std::uint64_t id, const mpv_event_property& p) {
            if (id == 6 && p.format == MPV_FORMAT_FLAG && *static_cast<const int*>(p.data) == 1)
                ended.set();
        });
        const double cpu = bench::cpuSeconds();
        bare.load(clip);
        return ended.wait(kPlayLimit) ? bench::cpuSeconds() - cpu : -1;
    }
    bench::MinimalClient minimal({}, [&](const mpv_event& event) {
        if (event.event_id == MPV_EVENT_END_FILE)
            ended.set();
    });
    const double cpu = bench::cpuSeconds();
    minimal.load(clip);
    return ended.wait(kPlayLimit) ? bench::cpuSeconds() - cpu : -1;
}

// play(), saying on standard output why when it fails.
double playThrough(const std::string& side, const std::string& clip)
{
    const double used = play(side, clip);
    if (used < 0)
        std::printf("failed: the end of the file did not come within %.0f s\n", kPlayLimit);
    return used;
}

struct ChildResult {
    double playback{-1}; // CPU seconds from load to end, as the child measured it
    double process{-1};  // CPU seconds of the whole child
    double wall{-1};
    std::string failure; // why the figures are missing
};

ChildResult runChild(const std::string& side)
{
    const bench::ChildRun run = bench::runChild({"/proc/self/exe", kChildFlag, side});
    ChildResult result;
    if (!run.ok) {
        result.failure = run.failure;
        // The child's own reason, when it gave one.
        if (const std::size_t at = run.out.rfind("failed: "); at != std::string::npos)
            result.failure += ": " + run.out.substr(at + 8, run.out.find('\n', at) - at - 8);
        return result;
    }
    result.wall = run.wall;
    result.process = run.cpu;
    const std::size_t at = run.out.rfind("playback ");
    if (at != std::string::npos)
        std::sscanf(run.out.c_str() + at, "playback %lf", &result.playback);
    if (result.playback < 0)
        result.failure = "it printed no playback figure";
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string clip = bench::fixture("clip10.mkv");
    if (!std::filesystem::exists(clip)) {
        std::fprintf(stderr, "No clip at %s (the fixtures target makes it; VELMORA_FIXTURES names its folder)\n",
                     clip.c_str());
        return 1;
    }
    if (argc == 3 && std::string(argv[1]) == kChildFlag) {
        const double used = playThrough(argv[2], clip);
        std::printf("playback %.6f\n", used);
        return used < 0 ? 1 : 0;
    }

    const int repetitions = bench::repetitions(argc, argv);
    const char* names[] = {"engine", "bare (engine's set-up)", "minimal"};
    const char* children[] = {"engine", "bare", "minimal"};
    std::vector<bench::Side> playback, process, wall;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        playback.push_back({names[i], {}, {}, children[i]});
        process.push_back({names[i], {}, {}, children[i]});
        wall.push_back({names[i], {}, {}, children[i]});
    }
    int failures = 0;
    std::vector<bench::Side> empty = {{"empty child (no client)", {}, {}, "empty"}};
    // Round 0 warms up and is not kept; then the sides take turns.
    for (int round = 0; round <= repetitions; ++round) {
        if (const ChildResult r = runChild("empty"); round > 0 && r.process >= 0)
            empty[0].samples.push_back(r.process);
        for (std::size_t i = 0; i < std::size(children); ++i) {
            const ChildResult r = runChild(children[i]);
            if (r.process < 0 || r.playback < 0) {
                ++failures;
                std::fprintf(stderr, "%s: a child run failed: %s\n", children[i], r.failure.c_str());
                continue;
            }
            if (round == 0)
                continue;
            playback[i].samples.push_back(r.playback);
            process[i].samples.push_back(r.process);
            wall[i].samples.push_back(r.wall);
        }
    }
    std::printf("cpu: clip10.mkv (10 s, 640x360, null outputs), one child process per run, 1 warm-up + %d runs per side, interleaved\n",
                repetitions);
    std::printf("CPU from load to end of file (inside the child):\n");
    bench::print(playback, "s", 1);
    std::printf("CPU of the whole child process (start-up and teardown included):\n");
    bench::print(process, "s", 1);
    std::printf("CPU of a child process of this program that makes no client, for reference:\n");
    bench::print(empty, "s", 1);
    std::printf("wall time of the whole child process:\n");
    bench::print(wall, "s", 1);
    return failures == 0 ? 0 : 1;
}
