// The screen under a virtual X server (Xvfb with xcompmgr, started by this program):
//  - CPU of playing the 10 s clip into a 640x360 window with "vo" "x11" and null audio: the
//    player view through the application's X11 screen, against mpv's own command line into a
//    window of the same size; the engine alone on a render view, with nothing drawn over the
//    video, shows what the views add. Each run is a whole child process (start-up and teardown
//    included); the X server's and the compositor's CPU over the same run is given beside it.
//  - The time to compose and upload the views over the playing video on each frame of the
//    control bar's fades (median, 90th percentile and worst, as a share of a 60 Hz frame, and
//    the same frames in the main thread's CPU time, which preemption does not lengthen), at
//    the main screen's own size (390x844 points at scale 3) and at 640x360 at scale 1; and the
//    X server's and the compositor's CPU during the fades beside their CPU during as long a
//    stretch of plain playback with the controls hidden, and during the fades' pattern of
//    frames changing one point only: the cost of a frame to those two whatever it uploads.
//   bench_screen [--repetitions=N] [--fades-only]
#include "engine_sides.h"
#include "process.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/X11/X11Display.h"
#include "Player/PlayerEventType.h"
#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerContentView.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerRenderView.h"
#include "Player/Views/PlayerView.h"
#include "Support/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

namespace {

constexpr int kWidth = 640; // the clip's own size: neither side scales
constexpr int kHeight = 360;
constexpr double kClipSeconds = 10;
constexpr double kPlayLimit = 60;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr const char* kChildFlag = "--child";
constexpr const char* kPlaySide = "play";   // the clip to its end in the player view
constexpr const char* kEngineSide = "engine"; // the same through the engine alone on a render view
constexpr const char* kFadesSide = "fades"; // the control bar's fades over the playing clip
constexpr const char* kPlayedLine = "played";
constexpr const char* kFadeLine = "fade";
constexpr const char* kFadeCpuLine = "fadecpu"; // the same frames' main-thread CPU seconds
constexpr const char* kCpuLine = "cpu"; // "cpu <phase> <server s> <compositor s> <wall s> <frames drawn>"
constexpr const char* kFadesPhase = "fades";
constexpr const char* kPlainPhase = "plain";
constexpr const char* kFloorPhase = "floor";
constexpr const char* kFadesOnly = "--fades-only";

// The screens the fades are measured on: the main screen's own, and the size the play runs use.
struct FadeScreen {
    const char* name;
    double width; // points
    double height;
    double scale;
};
constexpr FadeScreen kFadeScreens[] = {
    {"390x844@3 (the phone's own)", 390, 844, 3},
    {"640x360@1", 640, 360, 1},
};

double cpuOf(pid_t pid);

// --- the child: the player view in a window on the X11 screen ---------------------------------

struct Screen {
    std::unique_ptr<ui::X11Display> display;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PlayerView> player;
    bool ended{false};
};

bool openScreen(Screen& s, const foundation::Dictionary& options, const std::string& size = "640x360",
                const std::string& scale = "1")
{
    std::string error;
    const std::vector<std::string> arguments = {"bench_screen", std::string(ui::X11Display::kScreenOption) + size,
                                                std::string(ui::X11Display::kScaleOption) + scale};
    if (!ui::X11Display::applyScreenOptions(arguments, error)) {
        std::fprintf(stderr, "screen options: %s\n", error.c_str());
        return false;
    }
    s.display = ui::X11Display::open();
    if (!s.display)
        return false;
    s.window = ui::Window::make(ui::Screen::main().bounds());
    auto root = ui::ViewController::make();
    s.window->setRootViewController(root);
    s.window->makeKeyAndVisible();
    s.player = PlayerView::make();
    s.player->setFrame(root->view()->bounds());
    root->view()->addSubview(s.player);
    s.player->setOnPlayStateChange([&s](const foundation::Dictionary& payload) {
        if (payload.value("type", -1) == PlayerEventTypeEndOfFile)
            s.ended = true;
    });
    s.player->setOption(options);
    s.player->player()->loadVideo(bench::fixture("clip10.mkv"));
    s.player->player()->play();
    return true;
}

void closeScreen(Screen& s)
{
    auto& loop = dispatch::RunLoop::main();
    if (s.player)
        s.player->clean();
    loop.runUntil([] { return PlayerViewModel::liveHandles() == 0; }, 10);
    if (s.player)
        s.player->removeFromSuperview();
    s.player.reset();
    s.window.reset();
    s.display.reset();
}

// Whether the video shows in the render view: the test pattern's colours, not a black screen.
bool videoOnScreen(Screen& s)
{
    Display* d = s.display->native();
    auto render = s.player->contentView()->renderView();
    const ui::Rect r = render->convertRect(render->bounds(), nullptr);
    const double scale = ui::Screen::main().scale();
    const int x0 = static_cast<int>(r.minX() * scale);
    const int y0 = static_cast<int>(r.minY() * scale);
    const int w = static_cast<int>(r.width() * scale);
    const int h = static_cast<int>(r.height() * scale);
    if (w < 4 || h < 4)
        return false;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    int coloured = 0;
    for (int y = h / 8; y < h; y += h / 4)
        for (int x = w / 8; x < w; x += w / 4)
            coloured += (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
    return coloured >= 4;
}

int playChild()
{
    Screen s;
    if (!openScreen(s, {{"vo", "x11"}, {"ao", "null"}}))
        return 1;
    const bool ended = dispatch::RunLoop::main().runUntil([&] { return s.ended; }, kPlayLimit);
    const std::uint64_t frames = s.display->framesDrawn();
    closeScreen(s);
    if (!ended)
        return 1;
    std::printf("%s %llu\n", kPlayedLine, static_cast<unsigned long long>(frames));
    return 0;
}

// The engine alone on a render view that fills the window: no controls, nothing drawn over it.
class EndDelegate final : public VideoPlayerDelegate {
public:
    void onPlayEvent(PlayerEventType code, const foundation::Dictionary&) override
    {
        if (code == PlayerEventTypeEndOfFile)
            ended = true;
    }
    std::atomic<bool> ended{false};
};

int engineChild()
{
    std::string error;
    const std::vector<std::string> arguments = {"bench_screen", std::string(ui::X11Display::kScreenOption) + "640x360",
                                                std::string(ui::X11Display::kScaleOption) + "1"};
    if (!ui::X11Display::applyScreenOptions(arguments, error))
        return 1;
    auto display = ui::X11Display::open();
    if (!display)
        return 1;
    auto& loop = dispatch::RunLoop::main();
    auto window = ui::Window::make({0, 0, kWidth, kHeight});
    auto root = ui::ViewController::make();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto render = PlayerRenderView::make();
    render->setFrame(root->view()->bounds());
    root->view()->addSubview(render);
    auto delegate = std::make_shared<EndDelegate>();
    auto engine = PlayerViewModel::make(render->layer());
    engine->setDelegate(delegate);
    engine->setOption({{"vo", "x11"}, {"ao", "null"}});
    engine->loadVideo(bench::fixture("clip10.mkv"));
    engine->play();
    const bool ended = loop.runUntil([&] { return delegate->ended.load(); }, kPlayLimit);
    engine->quit();
    loop.runUntil([] { return PlayerViewModel::liveHandles() == 0; }, 10);
    engine.reset();
    render->removeFromSuperview();
    window.reset();
    display.reset();
    return ended ? 0 : 1;
}

// Fades the control bar in and out `fades` times over the playing (looping) clip on a screen
// of `size` points at `scale`; prints per fade the seconds of each drawn frame. After each
// fade in and out, as long a stretch of playback with the controls hidden, then a point faded
// on the same pattern. Prints the CPU of the X server and the compositor (`server`,
// `compositor`) and the frames drawn over each of the three kinds of stretch.
int fadesChild(int fades, const std::string& size, const std::string& scale, pid_t server, pid_t compositor)
{
    Screen s;
    if (!openScreen(s, {{"vo", "x11"}, {"ao", "null"}, {"loop-file", "inf"}}, size, scale))
        return 1;
    auto& loop = dispatch::RunLoop::main();
    auto engine = s.player->player();
    if (!loop.runUntil([&] { return engine->isPlaying() && s.display->framesDrawn() > 0; }, kPlayLimit)) {
        closeScreen(s);
        return 1;
    }
    loop.runUntil([] { return false; }, 1); // past the first frames of the video
    if (!videoOnScreen(s)) {
        std::fprintf(stderr, "fades: the video is not on the screen\n");
        closeScreen(s);
        return 1;
    }
    auto bar = s.player->controlView();
    // A point that the third kind of segment fades instead of the bar; kept in the tree
    // throughout, so that every segment composes the same views.
    auto dot = ui::View::make(ui::Rect{{0, 0}, {1, 1}});
    dot->setBackgroundColor(ui::Color::white());
    dot->setAlpha(0.1);
    s.window->rootViewController()->view()->addSubview(dot);
    loop.runUntil([] { return false; }, 0.2);

    struct Totals {
        double server{0};
        double compositor{0};
        double wall{0};
        std::uint64_t frames{0};
    };
    Totals totals[3]; // fades, plain, floor
    auto segment = [&](Totals& into, const std::function<bool()>& run) {
        const double serverBefore = cpuOf(server);
        const double compositorBefore = cpuOf(compositor);
        const std::uint64_t framesBefore = s.display->framesDrawn();
        const double start = bench::now();
        const bool ok = run();
        into.server += cpuOf(server) - serverBefore;
        into.compositor += cpuOf(compositor) - compositorBefore;
        into.wall += bench::now() - start;
        into.frames += s.display->framesDrawn() - framesBefore;
        return ok;
    };
    auto fade = [&](int index) {
        if (index % 2 == 0)
            bar->showControls();
        else
            bar->hideControls();
        std::vector<double> draws;
        std::vector<double> cpus;
        std::uint64_t seen = s.display->framesDrawn();
        const double until = bench::now() + PlayerControlView::fadeDuration;
        loop.runUntil(
            [&] {
                if (s.display->framesDrawn() != seen) {
                    seen = s.display->framesDrawn();
                    draws.push_back(s.display->lastDrawSeconds());
                    cpus.push_back(s.display->lastDrawCpuSeconds());
                }
                return bench::now() >= until;
            },
            PlayerControlView::fadeDuration * 4);
        std::printf("%s", kFadeLine);
        for (double d : draws)
            std::printf(" %.9f", d);
        std::printf("\n%s", kFadeCpuLine);
        for (double c : cpus)
            std::printf(" %.9f", c);
        std::printf("\n");
        loop.runUntil([] { return false; }, 0.2); // the fade's end, then a rest
        return !draws.empty();
    };
    // Rounds of a fade in and out, as long a stretch of plain playback, then the same frames
    // changing only the point: drift of the machine's speed falls on the three alike.
    bool failed = false;
    for (int done = 0; done < fades && !failed; done += 2) {
        const int count = std::min(2, fades - done);
        const double start = bench::now();
        failed = !segment(totals[0], [&] {
            for (int i = 0; i < count; ++i)
                if (!fade(done + i))
                    return false;
            return true;
        });
        const double wall = bench::now() - start;
        if (failed)
            break;
        if (!bar->isHidden()) {
            bar->hideControls();
            loop.runUntil([&] { return bar->isHidden(); }, PlayerControlView::fadeDuration * 4);
        }
        segment(totals[1], [&] { return !loop.runUntil([] { return false; }, wall); });
        segment(totals[2], [&] {
            for (int i = 0; i < count; ++i) {
                ui::View::animate(PlayerControlView::fadeDuration, [&] { dot->setAlpha(dot->alpha() < 0.5 ? 0.9 : 0.1); });
                loop.runUntil([] { return false; }, PlayerControlView::fadeDuration + 0.2);
            }
            return true;
        });
    }
    const char* names[3] = {kFadesPhase, kPlainPhase, kFloorPhase};
    for (int i = 0; i < 3 && !failed; ++i)
        std::printf("%s %s %.6f %.6f %.6f %llu\n", kCpuLine, names[i], totals[i].server, totals[i].compositor,
                    totals[i].wall, static_cast<unsigned long long>(totals[i].frames));
    dot->removeFromSuperview();
    closeScreen(s);
    return failed ? 1 : 0;
}

// --- the parent: children under Xvfb ------------------------------------------------------------

// User plus system CPU seconds of a running process, from /proc; negative when unreadable.
double cpuOf(pid_t pid)
{
    if (pid <= 0)
        return 0;
    // Nanoseconds on the CPU of each live thread where the kernel keeps them (the server and
    // the compositor keep theirs); the clock ticks of stat are 10 ms.
    {
        std::error_code error;
        unsigned long long ns = 0;
        bool read = false;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
            std::ifstream schedstat(task.path() / "schedstat");
            unsigned long long each = 0;
            if (schedstat >> each) {
                ns += each;
                read = true;
            }
        }
        if (read && !error)
            return static_cast<double>(ns) * 1e-9;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) { // fields 14 and 15: utime, stime
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Run {
    bool ok{false};
    double process{-1}; // CPU seconds of the whole child
    double server{-1};  // CPU seconds of Xvfb and xcompmgr while it ran
    double wall{-1};
    std::string out;    // its standard output
};

Run runChild(std::vector<std::string> args, const xvfbtest::Xvfb& x)
{
    const double serverBefore = cpuOf(x.serverPid()) + cpuOf(x.compositorPid());
    bench::ChildRun child = bench::runChild(std::move(args));
    Run run;
    run.ok = child.ok;
    run.process = child.cpu;
    run.wall = child.wall;
    run.out = std::move(child.out);
    if (child.wall >= 0)
        run.server = cpuOf(x.serverPid()) + cpuOf(x.compositorPid()) - serverBefore;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == kChildFlag) {
        dispatch::RunLoop::main();
        if (std::string(argv[2]) == kPlaySide)
            return playChild();
        if (std::string(argv[2]) == kEngineSide)
            return engineChild();
        if (std::string(argv[2]) == kFadesSide && argc == 8)
            return fadesChild(std::atoi(argv[3]), argv[4], argv[5], std::atoi(argv[6]), std::atoi(argv[7]));
        return 2;
    }

    const int repetitions = bench::repetitions(argc, argv);
    bool fadesOnly = false;
    for (int i = 1; i < argc; ++i)
        fadesOnly = fadesOnly || std::string(argv[i]) == kFadesOnly;
    // Room for the phone's screen in pixels.
    xvfbtest::Xvfb x({.width = 1280, .height = 2560, .compositor = true});
    if (!x.available()) {
        std::fprintf(stderr, "screen: no virtual X server: %s\n", x.reason().c_str());
        return 1;
    }
    const std::string clip = bench::fixture("clip10.mkv");
    const std::string geometry = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+0+0";
    struct Player {
        const char* name;
        const char* key;
        std::vector<std::string> args;
    };
    const std::vector<Player> players = {
        {"application (player view)", "app", {"/proc/self/exe", kChildFlag, kPlaySide}},
        {"engine alone (render view)", "engine", {"/proc/self/exe", kChildFlag, kEngineSide}},
        {"mpv command line", "mpv",
         {"mpv", "--no-config", "--no-terminal", "--vo=x11", "--ao=null", "--geometry=" + geometry, clip}},
    };
    std::vector<bench::Side> process, server, wall;
    for (const Player& p : players) {
        process.push_back({p.name, {}, {}, p.key});
        server.push_back({p.name, {}, {}, p.key});
        wall.push_back({p.name, {}, {}, p.key});
    }
    // Frames on which the player view's run drew its views (the controls stay hidden).
    std::vector<bench::Side> drawnWhilePlaying = {{"application (player view)", {}, {}, "app"}};
    int failures = 0;
    // Round 0 warms up and is not kept; then the sides take turns.
    for (int round = 0; round <= (fadesOnly ? -1 : repetitions); ++round)
        for (std::size_t i = 0; i < players.size(); ++i) {
            const Run r = runChild(players[i].args, x);
            // A run shorter than the clip did not play it through.
            if (!r.ok || r.wall < kClipSeconds * 0.95) {
                ++failures;
                std::fprintf(stderr, "%s: a run failed (wall %.2f s)\n", players[i].key, r.wall);
                continue;
            }
            if (round == 0)
                continue;
            process[i].samples.push_back(r.process);
            server[i].samples.push_back(r.server);
            wall[i].samples.push_back(r.wall);
            if (const auto at = r.out.rfind(kPlayedLine); at != std::string::npos)
                drawnWhilePlaying[0].samples.push_back(std::atof(r.out.c_str() + at + std::strlen(kPlayedLine)));
        }
    if (!fadesOnly) {
        std::printf("screen: clip10.mkv (10 s, 640x360) into a %dx%d window, \"vo\" \"x11\", null audio, under Xvfb "
                    "with xcompmgr; 1 warm-up + %d runs per side, interleaved\n",
                    kWidth, kHeight, repetitions);
        std::printf("CPU of the whole player process (start-up and teardown included):\n");
        bench::print(process, "s", 1);
        std::printf("CPU of the X server and the compositor during the run:\n");
        bench::print(server, "s", 1);
        std::printf("wall time of the whole player process:\n");
        bench::print(wall, "s", 1);
        std::printf("frames on which the views were drawn over the playing clip, the controls hidden:\n");
        bench::print(drawnWhilePlaying, "frames", 1);
    }

    // The fades: one warm-up fade, then 2 x `repetitions` fades (in and out), their frames pooled.
    for (const FadeScreen& screen : kFadeScreens) {
        char size[32];
        char scale[16];
        std::snprintf(size, sizeof size, "%gx%g", screen.width, screen.height);
        std::snprintf(scale, sizeof scale, "%g", screen.scale);
        const Run fades = runChild({"/proc/self/exe", kChildFlag, kFadesSide, std::to_string(2 * repetitions + 2), size,
                                    scale, std::to_string(x.serverPid()), std::to_string(x.compositorPid())},
                                   x);
        std::vector<double> frames;
        std::vector<double> cpuFrames;
        std::size_t counted = 0;
        // fades, plain, floor: server s, compositor s, wall s, frames drawn
        double cpu[3][4] = {{-1, -1, -1, 0}, {-1, -1, -1, 0}, {-1, -1, -1, 0}};
        std::istringstream lines(fades.out);
        std::string line;
        for (int fade = 0, fadeCpu = 0; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word;
            if (!(words >> word))
                continue;
            if (word == kCpuLine) {
                std::string phase;
                words >> phase;
                const int at = phase == kFadesPhase ? 0 : phase == kFloorPhase ? 2 : 1;
                words >> cpu[at][0] >> cpu[at][1] >> cpu[at][2] >> cpu[at][3];
                continue;
            }
            if (word == kFadeCpuLine) {
                std::vector<double> each;
                for (double c; words >> c;)
                    each.push_back(c);
                if (fadeCpu++ != 0)
                    cpuFrames.insert(cpuFrames.end(), each.begin(), each.end());
                continue;
            }
            if (word != kFadeLine)
                continue;
            std::vector<double> each;
            for (double d; words >> d;)
                each.push_back(d);
            if (fade++ == 0)
                continue;
            frames.insert(frames.end(), each.begin(), each.end());
            ++counted;
        }
        std::printf("%s fades: composing and uploading one frame of the views while the control bar fades (%zu "
                    "frames over %zu fades):\n",
                    screen.name, frames.size(), counted);
        if (!fades.ok || frames.empty()) {
            ++failures;
            std::fprintf(stderr, "fades at %s: the run failed\n", screen.name);
            continue;
        }
        std::sort(frames.begin(), frames.end());
        const double median = bench::median(frames);
        const double p90 = frames[std::min(frames.size() - 1, static_cast<std::size_t>(frames.size() * 0.9))];
        const double worst = frames.back();
        const double frame = kFrameSeconds;
        std::printf("  median %.3f ms (%.1f %%)   90th percentile %.3f ms (%.1f %%)   worst %.3f ms (%.1f %%) of a %.1f ms "
                    "frame\n",
                    median * 1000, median / frame * 100, p90 * 1000, p90 / frame * 100, worst * 1000, worst / frame * 100,
                    frame * 1000);
        if (!cpuFrames.empty()) {
            std::sort(cpuFrames.begin(), cpuFrames.end());
            const double cpuP90 =
                cpuFrames[std::min(cpuFrames.size() - 1, static_cast<std::size_t>(cpuFrames.size() * 0.9))];
            std::printf("  the same frames in the main thread's CPU time: median %.3f ms   90th percentile %.3f ms   worst "
                        "%.3f ms\n",
                        bench::median(cpuFrames) * 1000, cpuP90 * 1000, cpuFrames.back() * 1000);
        }
        const double plain = cpu[1][0] + cpu[1][1];
        auto ratio = [&](int at) { return plain > 0 ? (cpu[at][0] + cpu[at][1]) / plain : 0.0; };
        // What the frames of a phase add to plain playback, per frame drawn.
        auto perFrame = [&](int at) { return cpu[at][3] > 0 ? (cpu[at][0] + cpu[at][1] - plain) / cpu[at][3] : 0.0; };
        std::printf("  CPU of the X server / the compositor: fades %.3f / %.3f s over %.1f s, plain playback with the "
                    "controls hidden %.3f / %.3f s over %.1f s; ratio (both) %.2f\n",
                    cpu[0][0], cpu[0][1], cpu[0][2], cpu[1][0], cpu[1][1], cpu[1][2], ratio(0));
        std::printf("  the same pattern of frames changing one point instead of fading the bar: %.3f / %.3f s; ratio "
                    "(both) %.2f\n",
                    cpu[2][0], cpu[2][1], ratio(2));
        std::printf("  server and compositor CPU per frame drawn, over plain playback: fades %.3f ms (%.0f frames), "
                    "one point %.3f ms (%.0f frames)\n",
                    perFrame(0) * 1000, cpu[0][3], perFrame(2) * 1000, cpu[2][3]);
    }
    return failures == 0 ? 0 : 1;
}
