// The "PlayerView" component through the real script host and real mpv.
//  1. Start-up: from the script setting "url" on a placed PlayerView to the script receiving
//     the first progress payload (type 0), beside a bare client with the engine's set-up and
//     a minimal client, each opening the same clip on a fresh handle, to its first "time-pos";
//     a run's figure is the median of a few opens.
//  2. Main-thread time per progress event: the view's progress path (control updates and the
//     script event) called on the main thread one event at a time, beside its two halves alone.
//   bench_player_component [--repetitions=N]
#include "engine_bare.h"
#include "engine_sides.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/Module.h"
#include "Platform/Host/Registry.h"
#include "Platform/Host/RootView.h"
#include "Player/PlayerEventType.h"
#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerView.h"

#include <unistd.h>

#include <fstream>

namespace {

constexpr double kWaitLimit = 30;    // seconds, for any one step
constexpr int kOpensPerRun = 5;      // a start-up run's figure is the median of this many opens
constexpr int kEventsPerBatch = 1000; // progress events per run of the second measurement

// What the script reports, stamped on the script thread.
struct Marks {
    std::mutex mutex;
    double opening{0};
    double firstProgress{0};
    long events{0};
    bool ready{false};
};
Marks g_marks;

class BenchModule : public host::Module {
public:
    void ready() { std::lock_guard lock(g_marks.mutex); g_marks.ready = true; }
    void opening() { std::lock_guard lock(g_marks.mutex); g_marks.opening = bench::now(); }
    void firstProgress() { std::lock_guard lock(g_marks.mutex); g_marks.firstProgress = bench::now(); }
    void event() { std::lock_guard lock(g_marks.mutex); ++g_marks.events; }
};
const host::ModuleRegistrar<BenchModule> registrar{"Bench",
                                                   {host::sync("ready", &BenchModule::ready), host::sync("opening", &BenchModule::opening),
                                                    host::sync("firstProgress", &BenchModule::firstProgress),
                                                    host::sync("event", &BenchModule::event)}};

// place(options) puts a fresh PlayerView with null outputs into the root; open(url) stamps the
// moment and sets "url"; remove() takes the view out, which stops and quits its engine.
constexpr const char* kBundle = R"(
const Bench = NativeModules.Bench;
let root = 0, tag = 0, seen = false;
AppRegistry.registerComponent('App', () => (props, rootTag) => { root = rootTag; Bench.ready(); });
globalThis.place = options => {
  seen = false;
  tag = UIManager.createView('PlayerView', {
    option: Object.assign({vo: 'null', ao: 'null'}, options),
    onPlayStateChange: e => {
      if (e.nativeEvent.type === 0 && !seen) { seen = true; Bench.firstProgress(); }
      Bench.event();
    }});
  UIManager.setChildren(root, [tag]);
};
globalThis.open = url => { Bench.opening(); UIManager.updateView(tag, {url}); };
globalThis.remove = () => UIManager.removeView(tag);
)";

bool waitFor(const std::function<bool()>& done)
{
    return dispatch::RunLoop::main().runUntil(done, kWaitLimit);
}

template <typename T>
T marked(T Marks::*field)
{
    std::lock_guard lock(g_marks.mutex);
    return g_marks.*field;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_player_component: %s\n", what);
    std::exit(1);
}

class Component {
public:
    Component()
    {
        m_bundle = "/tmp/bench-player-component-" + std::to_string(::getpid()) + ".js";
        std::ofstream(m_bundle) << kBundle;
        m_host = host::Host::make("file://" + m_bundle);
        m_root = host::RootView::make(m_host, "App");
        m_root->setFrame({0, 0, 320, 480});
        if (!waitFor([] { return marked(&Marks::ready); }))
            fail("the bundle did not start");
    }
    ~Component()
    {
        m_root.reset();
        m_host.reset();
        waitFor([] { return PlayerViewModel::liveHandles() == 0; });
        std::remove(m_bundle.c_str());
    }

    // A placed PlayerView with its engine's handle alive.
    std::shared_ptr<PlayerView> place(const std::string& options)
    {
        m_host->evaluateScript("place(" + options + ");", "place.js");
        if (!waitFor([&] { return view() && PlayerViewModel::liveHandles() == 1; }))
            fail("no PlayerView placed");
        return view();
    }
    void open(const std::string& url) { m_host->evaluateScript("open('" + url + "');", "open.js"); }
    // Removes the view and waits until its engine has let the handle go.
    void remove()
    {
        m_host->evaluateScript("remove();", "remove.js");
        if (!waitFor([&] { return !view() && PlayerViewModel::liveHandles() == 0; }))
            fail("the removed PlayerView's engine did not quit");
    }

private:
    std::shared_ptr<PlayerView> view() const
    {
        return m_root->subviews().empty() ? nullptr : std::dynamic_pointer_cast<PlayerView>(m_root->subviews()[0]);
    }

    std::string m_bundle;
    std::shared_ptr<host::Host> m_host;
    std::shared_ptr<host::RootView> m_root;
};

// ---- 1. url to the first progress ------------------------------------------------------------

double componentStartUp(Component& component, const std::string& url)
{
    component.place("{}");
    {
        std::lock_guard lock(g_marks.mutex);
        g_marks.opening = g_marks.firstProgress = 0;
    }
    component.open(url);
    if (!waitFor([] { return marked(&Marks::firstProgress) > 0; }))
        fail("no progress payload reached the script");
    const double seconds = marked(&Marks::firstProgress) - marked(&Marks::opening);
    component.remove();
    return seconds;
}

// The median of kOpensPerRun start-ups.
template <typename StartUp>
double medianOfOpens(StartUp&& startUp)
{
    std::vector<double> seconds;
    for (int i = 0; i < kOpensPerRun; ++i)
        seconds.push_back(startUp());
    return bench::median(seconds);
}

// Seconds from "loadfile" to the first numeric "time-pos" that `Client` reports through `seen`.
template <typename Client>
double clientStartUp(Client& client, bench::Flag& seen, const double& at, const std::string& url)
{
    const double start = bench::now();
    client.load(url);
    if (!seen.wait(kWaitLimit))
        fail("no time-pos from a bare client");
    return at - start;
}

double bareStartUp(const std::string& url)
{
    bench::Flag seen;
    double at = 0;
    bench::BareClient bare([&](std::uint64_t id, const mpv_event_property& p) {
        if (id == 1 && p.format == MPV_FORMAT_DOUBLE && !seen.isSet()) {
            at = bench::now();
            seen.set();
        }
    });
    return clientStartUp(bare, seen, at, url);
}

double minimalStartUp(const std::string& url)
{
    bench::Flag seen;
    double at = 0;
    bench::MinimalClient minimal({{"time-pos", MPV_FORMAT_DOUBLE}}, [&](const mpv_event& event) {
        if (event.event_id != MPV_EVENT_PROPERTY_CHANGE || seen.isSet())
            return;
        if (static_cast<const mpv_event_property*>(event.data)->format == MPV_FORMAT_DOUBLE) {
            at = bench::now();
            seen.set();
        }
    });
    return clientStartUp(minimal, seen, at, url);
}

// ---- 2. main-thread time per progress event --------------------------------------------------

// Seconds per call of `body(i)`, each call timed alone. Events come one at a time in playback,
// so when `heard` the next call waits (untimed) until the script has heard this one and its
// thread may have gone idle again, as between two real progress events.
template <typename Body>
double perEvent(Body&& body, bool heard)
{
    const long before = marked(&Marks::events);
    double seconds = 0;
    for (int i = 0; i < kEventsPerBatch; ++i) {
        const double start = bench::now();
        body(i);
        seconds += bench::now() - start;
        const double limit = bench::now() + kWaitLimit;
        while (heard && marked(&Marks::events) - before <= i) {
            if (bench::now() > limit)
                fail("the script did not hear every progress event");
            std::this_thread::yield();
        }
    }
    return seconds / kEventsPerBatch;
}

// Positions that move on by a tenth of a second, so that the time label changes now and then.
foundation::Dictionary progressData(int i)
{
    return {{"time", 0.5 + (i % 40) * 0.1}};
}

} // namespace

int main(int argc, char** argv)
{
    dispatch::RunLoop::main();
    foundation::Log::setQuiet(true);
    const int repetitions = bench::repetitions(argc, argv);
    const std::string url = "file://" + bench::fixture("clip.mkv");
    if (!std::ifstream(bench::fixture("clip.mkv")))
        fail("no clip.mkv; build the fixtures target or set VELMORA_FIXTURES");

    Component component;
    std::vector<bench::Side> startUp = {
        {"component (url -> script)", [&] { return medianOfOpens([&] { return componentStartUp(component, url); }); }, {}, "component"},
        {"bare (engine's set-up)", [&] { return medianOfOpens([&] { return bareStartUp(url); }); }, {}, "bare"},
        {"minimal", [&] { return medianOfOpens([&] { return minimalStartUp(url); }); }, {}, "minimal"},
    };
    bench::interleave(startUp, repetitions);
    std::printf("start-up: \"url\" set -> first progress payload in the script, beside loadfile -> first time-pos of a "
                "bare client; clip.mkv, median of %d opens per run, 1 warm-up + %d runs per side, interleaved\n", kOpensPerRun,
                repetitions);
    bench::print(startUp, "ms", 1e3);

    // A paused view with the clip loaded: the engine sends no progress of its own meanwhile.
    auto view = component.place("{pause: 'yes'}");
    component.open(url);
    if (!waitFor([&] { return view->player()->duration() > 0; }))
        fail("the paused clip did not load");
    dispatch::RunLoop::main().runFor(0.2);
    const PlayerView::PlayStateCallback sender = view->onPlayStateChange();
    const foundation::Dictionary payload = {{"type", 0}, {"duration", 5}, {"position", 1.5}};
    std::vector<bench::Side> perProgress = {
        {"controls + script event",
         [&] { return perEvent([&](int i) { view->onPlayEventImpl(PlayerEventTypeProgress, progressData(i)); }, true); },
         {}, "whole"},
        {"controls alone",
         [&] {
             view->setOnPlayStateChange({});
             const double seconds = perEvent([&](int i) { view->onPlayEventImpl(PlayerEventTypeProgress, progressData(i)); }, false);
             view->setOnPlayStateChange(sender);
             return seconds;
         },
         {}, "controls"},
        {"script event alone", [&] { return perEvent([&](int) { sender(payload); }, true); }, {}, "event"},
    };
    bench::interleave(perProgress, repetitions);
    std::printf("main thread per progress event: mean over %d calls of PlayerView::onPlayEventImpl on the main thread, "
                "each after the script heard the one before, 1 warm-up + %d runs per side, interleaved\n",
                kEventsPerBatch, repetitions);
    bench::print(perProgress, "us", 1e6);
    component.remove();
    return 0;
}
