// The screen under a virtual X server (Xvfb with xcompmgr, started by this program):
//  - CPU of playing the 10 s clip into a 640x360 window with "vo" "x11" and null audio: the
//    player view through the application's X11 screen, against mpv's own command line into a
//    window of the same size; the engine alone on a render view, with nothing drawn over the
//    video, shows what the views add. Each run is a whole child process (start-up and teardown
//    included); the X server's and the compositor's CPU over the same run is given beside it.
//  - The time to draw the views over the playing video on each frame of the control bar's
//    fades, as a share of a 60 Hz frame.
//   bench_screen [--repetitions=N]
#include "engine_sides.h"
#include "process.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Value.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/X11/X11Display.h"
#include "Player/PlayerEventType.h"
#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerRenderView.h"
#include "Player/Views/PlayerView.h"
#include "Support/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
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

// --- the child: the player view in a window on the X11 screen ---------------------------------

struct Screen {
    std::unique_ptr<ui::X11Display> display;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PlayerView> player;
    bool ended{false};
};

bool openScreen(Screen& s, const foundation::Dictionary& options)
{
    std::string error;
    const std::vector<std::string> arguments = {"bench_screen", std::string(ui::X11Display::kScreenOption) + "640x360",
                                                std::string(ui::X11Display::kScaleOption) + "1"};
    if (!ui::X11Display::applyScreenOptions(arguments, error)) {
        std::fprintf(stderr, "screen options: %s\n", error.c_str());
        return false;
    }
    s.display = ui::X11Display::open();
    if (!s.display)
        return false;
    s.window = ui::Window::make({0, 0, kWidth, kHeight});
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

// Whether the video shows in the window: the test pattern's colours, not a black screen.
bool videoOnScreen(ui::X11Display& display)
{
    Display* d = display.native();
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image)
        return false;
    int coloured = 0;
    for (int y = kHeight / 8; y < kHeight; y += kHeight / 4)
        for (int x = kWidth / 8; x < kWidth; x += kWidth / 4)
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

// Fades the control bar in and out `fades` times over the playing (looping) clip; prints per
// fade the seconds of each drawn frame.
int fadesChild(int fades)
{
    Screen s;
    if (!openScreen(s, {{"vo", "x11"}, {"ao", "null"}, {"loop-file", "inf"}}))
        return 1;
    auto& loop = dispatch::RunLoop::main();
    auto engine = s.player->player();
    if (!loop.runUntil([&] { return engine->isPlaying() && s.display->framesDrawn() > 0; }, kPlayLimit)) {
        closeScreen(s);
        return 1;
    }
    loop.runUntil([] { return false; }, 1); // past the first frames of the video
    if (!videoOnScreen(*s.display)) {
        std::fprintf(stderr, "fades: the video is not on the screen\n");
        closeScreen(s);
        return 1;
    }
    auto bar = s.player->controlView();
    bool failed = false;
    for (int fade = 0; fade < fades && !failed; ++fade) {
        if (fade % 2 == 0)
            bar->showControls();
        else
            bar->hideControls();
        std::vector<double> draws;
        std::uint64_t seen = s.display->framesDrawn();
        const double until = bench::now() + PlayerControlView::fadeDuration;
        loop.runUntil(
            [&] {
                if (s.display->framesDrawn() != seen) {
                    seen = s.display->framesDrawn();
                    draws.push_back(s.display->lastDrawSeconds());
                }
                return bench::now() >= until;
            },
            PlayerControlView::fadeDuration * 4);
        failed = draws.empty();
        std::printf("%s", kFadeLine);
        for (double d : draws)
            std::printf(" %.9f", d);
        std::printf("\n");
        loop.runUntil([] { return false; }, 0.2); // the fade's end, then a rest
    }
    closeScreen(s);
    return failed ? 1 : 0;
}

// --- the parent: children under Xvfb ------------------------------------------------------------

// User plus system CPU seconds of a running process, from /proc; negative when unreadable.
double cpuOf(pid_t pid)
{
    if (pid <= 0)
        return 0;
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
        if (std::string(argv[2]) == kFadesSide && argc == 4)
            return fadesChild(std::atoi(argv[3]));
        return 2;
    }

    const int repetitions = bench::repetitions(argc, argv);
    xvfbtest::Xvfb x({.width = 800, .height = 600, .compositor = true});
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
    for (int round = 0; round <= repetitions; ++round)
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
    std::printf("screen: clip10.mkv (10 s, 640x360) into a %dx%d window, \"vo\" \"x11\", null audio, under Xvfb with "
                "xcompmgr; 1 warm-up + %d runs per side, interleaved\n",
                kWidth, kHeight, repetitions);
    std::printf("CPU of the whole player process (start-up and teardown included):\n");
    bench::print(process, "s", 1);
    std::printf("CPU of the X server and the compositor during the run:\n");
    bench::print(server, "s", 1);
    std::printf("wall time of the whole player process:\n");
    bench::print(wall, "s", 1);
    std::printf("frames on which the views were drawn over the playing clip, the controls hidden:\n");
    bench::print(drawnWhilePlaying, "frames", 1);

    // The fades: one warm-up fade, then `repetitions` fades, each a sample (its frames' median).
    const Run fades = runChild({"/proc/self/exe", kChildFlag, kFadesSide, std::to_string(repetitions + 1)}, x);
    std::vector<bench::Side> draw = {{"views over the video, fading", {}, {}, "draw"}};
    std::vector<double> frames;
    std::istringstream lines(fades.out);
    std::string line;
    for (int fade = 0; std::getline(lines, line); ) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != kFadeLine)
            continue;
        std::vector<double> each;
        for (double d; words >> d;)
            each.push_back(d);
        if (fade++ == 0)
            continue;
        frames.insert(frames.end(), each.begin(), each.end());
        draw[0].samples.push_back(bench::median(each));
    }
    if (!fades.ok || draw[0].samples.empty()) {
        ++failures;
        std::fprintf(stderr, "fades: the run failed\n");
    }
    std::printf("drawing one frame of the views while the control bar fades (%zu frames over %zu fades; per fade "
                "its median frame):\n",
                frames.size(), draw[0].samples.size());
    bench::print(draw, "ms", 1000);
    const double median = bench::median(draw[0].samples);
    std::printf("  share of a %.1f ms frame: median %.1f %%", kFrameSeconds * 1000, median / kFrameSeconds * 100);
    if (!frames.empty()) {
        const auto [lo, hi] = std::minmax_element(frames.begin(), frames.end());
        std::printf(", single frames %.1f - %.1f %%", *lo / kFrameSeconds * 100, *hi / kFrameSeconds * 100);
    }
    std::printf("\n");
    return failures == 0 ? 0 : 1;
}
