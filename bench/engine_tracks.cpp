// Cost of one `tracks` call on a file with 32 subtitle tracks, against the same property reads
// made directly and against one read of the whole "track-list" node.
//   bench_engine_tracks [--repetitions=N]
#include "engine_bare.h"
#include "engine_sides.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Player/PlayerViewModel.h"

namespace {

constexpr int kCalls = 300;

// One track-list count read, then four reads per track (type, lang and title as strings, id as an
// integer): 1 + 4n reads, 133 for the 33 tracks. String lengths and ids are summed so the reads
// yield a value.
std::size_t directReads(mpv_handle* mpv)
{
    std::int64_t count = 0;
    mpv_get_property(mpv, "track-list/count", MPV_FORMAT_INT64, &count);
    std::size_t bytes = 0;
    char name[64];
    for (std::int64_t i = 0; i < count; ++i) {
        for (const char* field : {"type", "lang", "title"}) {
            std::snprintf(name, sizeof name, "track-list/%lld/%s", static_cast<long long>(i), field);
            // mpv_get_property_string gives null for a field the track lacks, and that field adds
            // nothing.
            if (char* text = mpv_get_property_string(mpv, name)) {
                bytes += std::strlen(text);
                mpv_free(text);
            }
        }
        std::int64_t id = 0;
        std::snprintf(name, sizeof name, "track-list/%lld/id", static_cast<long long>(i));
        mpv_get_property(mpv, name, MPV_FORMAT_INT64, &id);
        bytes += static_cast<std::size_t>(id);
    }
    return bytes;
}

// One read of the whole track list as a node; returns its array length, or 0 when the read fails
// or the node is no array. The node's contents are freed on each call.
std::size_t nodeRead(mpv_handle* mpv)
{
    mpv_node node{};
    if (mpv_get_property(mpv, "track-list", MPV_FORMAT_NODE, &node) < 0)
        return 0;
    const std::size_t n = node.format == MPV_FORMAT_NODE_ARRAY ? static_cast<std::size_t>(node.u.list->num) : 0;
    mpv_free_node_contents(&node);
    return n;
}

// Mean seconds per call: kCalls calls are timed as one span, so 300 calls in 3 ms give 10
// microseconds.
template <typename F>
double perCall(F&& f)
{
    const double start = bench::now();
    for (int i = 0; i < kCalls; ++i)
        f();
    return (bench::now() - start) / kCalls;
}

} // namespace

int main(int argc, char** argv)
{
    dispatch::RunLoop::main();
    auto engine = PlayerViewModel::make(ui::MetalLayer::make());
    engine->setOption({{"vo", "null"}, {"ao", "null"}, {"pause", "yes"}});
    engine->loadVideo(bench::fixture("subs32.mkv"));
    // Waits until the file has a duration and all 33 tracks are listed; on a timeout, the count
    // printed below shows what was loaded.
    dispatch::RunLoop::main().runUntil([&] { return engine->duration() > 0 && engine->tracks()->size() == 33; }, 10);
    const std::size_t tracks = engine->tracks()->size();

    // Results go into a volatile so that the timed calls cannot be dropped as unused.
    volatile std::size_t sink = 0;
    std::vector<bench::Side> sides = {
        {"engine tracks()", [&] { return perCall([&] { sink = sink + engine->tracks()->size(); }); }, {}, "engine"},
        {"bare, same 1+4n reads",
         [&] { return perCall([&] { engine->withHandle([&](mpv_handle* mpv) { sink = sink + directReads(mpv); }); }); }, {}, "reads"},
        {"bare, one track-list node",
         [&] { return perCall([&] { engine->withHandle([&](mpv_handle* mpv) { sink = sink + nodeRead(mpv); }); }); }, {}, "node"},
    };
    const int repetitions = bench::repetitions(argc, argv);
    bench::interleave(sides, repetitions);

    std::printf("tracks: one call on subs32.mkv (%zu tracks: 1 video, 32 subtitles), mean of %d calls per run, "
                "1 warm-up + %d runs per side, interleaved\n", tracks, kCalls, repetitions);
    bench::print(sides, "us", 1e6);
    engine->quit();
    // Runs the main loop until the engine has let go of its handle.
    dispatch::RunLoop::main().runUntil([&] { return !engine->hasHandle(); }, 10);
    return 0;
}
