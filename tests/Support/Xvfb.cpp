/*
 * Starts an Xvfb server, and optionally a compositor, as child processes through posix_spawn. It
 * learns the display number from a pipe the server writes to, checks it by connecting, and then
 * spawns a shell watchdog whose stdin is a pipe only this process can write to. start() records a
 * reason and returns at its first failure, and the constructor then calls stop(). stop() kills the
 * watchdog, the compositor and the server in that order and restores DISPLAY. grab() reads the
 * root window through a connection of its own into packed RGB bytes, which Grab indexes and can
 * save as a PNG.
 */
#include "Support/Xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Handed to posix_spawn, so each child gets this process's environment.
extern char** environ;

namespace xvfbtest {

namespace {

using Clock = std::chrono::steady_clock;

// Xvfb is told "-displayfd 3", and spawn() puts the pipe's write end on this descriptor in the
// child.
constexpr int kDisplayFd = 3;             // where Xvfb writes its display number
constexpr double kStopLimit = 5;          // seconds a process gets to end on SIGTERM
constexpr auto kPollStep = std::chrono::milliseconds(10);
constexpr const char* kCompositorSelection = "_NET_WM_CM_S0";
// Reads its stdin until end of file, which comes when the test process's end closes, then
// ends the processes named in its arguments.
constexpr const char* kWatchdogScript =
    "while read -r _; do :; done; kill -s TERM \"$@\" 2>/dev/null; sleep 3; kill -s KILL \"$@\" 2>/dev/null";

// Converts fractional seconds to milliseconds, truncating: 0.5 gives 500 ms.
Clock::time_point deadline(double seconds)
{
    return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// A name with a slash is used as it is if it is executable. Otherwise each PATH entry is tried in
// order, and an empty string means nothing was found.
std::string findProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    // With PATH "/a:/b": start 0 finds ':' at 1, giving "/a/name"; start 2 finds none, so end is
    // 4, giving "/b/name"; start 5 is past 4, so the loop ends. Empty entries such as those in
    // "::" are skipped by end > start.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Spawns `argv` with stdin from `stdinFd` (or /dev/null when negative), stdout and stderr to
// /dev/null, `extraFd` (when not negative) as kDisplayFd and no other descriptor, default
// signal handling and no blocked signals; -1 when it could not.
pid_t spawn(const std::vector<std::string>& args, int stdinFd, int extraFd)
{
    // The pointers point into the strings of args, which outlive the posix_spawn call.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Never the test's own output: ctest waits for that pipe to close.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, kDisplayFd);
    // No other descriptor of the test process: one left open in the server (a death test's
    // status pipe, a socket) would keep its reader waiting for as long as the server lives.
    posix_spawn_file_actions_addclosefrom_np(&actions, extraFd >= 0 ? kDisplayFd + 1 : STDERR_FILENO + 1);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A signal the test process ignores would stay ignored across exec. A server that ignored
    // SIGTERM could then be stopped only through the SIGKILL in end().
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGUSR1, SIGCHLD})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // argv[0] is a full path from findProgram or "/bin/sh", because posix_spawn does not search
    // PATH.
    const int failed = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns an error number rather than setting errno.
    return failed ? -1 : pid;
}

// True when `pid` (our child) has ended; it is reaped then.
bool reaped(pid_t pid)
{
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // waitpid returns 0 while the child runs. ECHILD counts as ended, so a pid that was already
    // reaped answers true and callers stop waiting.
    return r == pid || (r < 0 && errno == ECHILD);
}

// SIGTERM, then SIGKILL after kStopLimit; always reaps.
void end(pid_t& pid, int signal = SIGTERM)
{
    // The guard also keeps kill() away from 0 and -1, which would signal the process group or
    // every process.
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    const auto limit = deadline(kStopLimit);
    while (!reaped(pid)) {
        if (Clock::now() >= limit) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    // Reset, so a later stop(), such as the destructor's after an explicit call, does nothing for
    // this pid.
    pid = -1;
}

// XOpenDisplay that does not fall back on the environment when `name` is empty.
Display* open(const std::string& name)
{
    // XOpenDisplay with a null name reads DISPLAY. An empty m_display, before any number is known,
    // must not reach the test's own display.
    return name.empty() ? nullptr : XOpenDisplay(name.c_str());
}

// Counts trailing zero bits: 0xff0000 gives 16, and a mask of 0 gives 0.
int lowestBit(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

bool near(Rgb a, Rgb b, int tolerance)
{
    // The channels are promoted to int before subtracting, so there is no unsigned wrap. With
    // tolerance 3, (10, 20, 30) against (12, 20, 27) differs by 2, 0 and 3, which is near.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

Grab::Grab(int width, int height, std::vector<std::uint8_t> rgb) : m_width(width), m_height(height), m_rgb(std::move(rgb)) {}

Rgb Grab::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_rgb.empty())
        return {};
    // Row-major, three bytes a pixel: with width 4, pixel (1, 2) starts at (2 * 4 + 1) * 3 = 27.
    const std::size_t i = (static_cast<std::size_t>(y) * m_width + x) * 3;
    return {m_rgb[i], m_rgb[i + 1], m_rgb[i + 2]};
}

bool Grab::writePng(const std::string& path) const
{
    if (empty())
        return false;
    // RGB24 stores each pixel in 32 bits with red in bits 16 to 23 and the top byte unused, which
    // is the packing used below.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_width, m_height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    // Cairo requires a flush before its data is touched directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < m_height; ++y) {
        // The stride can exceed width * 4, so each row is found through the stride.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < m_width; ++x) {
            const Rgb c = at(x, y);
            row[x] = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

bool Xvfb::required()
{
    const char* value = std::getenv(kRequiredVariable);
    // Only exactly "1" counts; "true" or "0" do not.
    return value && std::string(value) == "1";
}

Xvfb::Xvfb() : Xvfb(Options{}) {}

Xvfb::Xvfb(Options options) : m_options(std::move(options))
{
    start();
    // stop() ends whatever start() got running. It leaves DISPLAY alone, because m_displaySet is
    // set only on full success.
    if (!m_available)
        stop();
}

Xvfb::~Xvfb()
{
    stop();
}

void Xvfb::start()
{
    // Both programs are looked up before anything is spawned, so a missing one leaves nothing to
    // clean up.
    const std::string server = findProgram(m_options.server);
    if (server.empty()) {
        m_reason = m_options.server + " is not installed (not found on PATH)";
        return;
    }
    std::string compositor;
    if (m_options.compositor) {
        compositor = findProgram(m_options.compositorProgram);
        if (compositor.empty()) {
            m_reason = m_options.compositorProgram + " is not installed (not found on PATH)";
            return;
        }
    }

    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
        m_reason = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // Above kDisplayFd, so that the child's dup2 onto kDisplayFd always clears close-on-exec.
    const int writeEnd = ::fcntl(displayPipe[1], F_DUPFD_CLOEXEC, kDisplayFd + 1);
    ::close(displayPipe[1]);
    // With 640 by 480 this gives "640x480x24". The 24-bit depth gives grab() its 8-bit channels.
    const std::string screen = std::to_string(m_options.width) + "x" + std::to_string(m_options.height) + "x24";
    std::vector<std::string> arguments = {server, "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen,
                                          "-nolisten", "tcp", "-noreset", "-br", "-nocursor"};
    arguments.insert(arguments.end(), m_options.arguments.begin(), m_options.arguments.end());
    m_server = writeEnd < 0 ? -1 : spawn(arguments, -1, writeEnd);
    // Closing the parent's copy means the read end reaches end of file once Xvfb exits.
    // waitForServer relies on that.
    if (writeEnd >= 0)
        ::close(writeEnd);
    if (m_server < 0) {
        ::close(displayPipe[0]);
        m_reason = "could not start " + server;
        return;
    }
    // waitForServer sets m_reason itself on failure.
    const bool up = waitForServer(displayPipe[0]);
    ::close(displayPipe[0]);
    if (!up)
        return;

    if (m_options.compositor) {
        // The display is passed as an argument because DISPLAY is set only at the end of start().
        m_compositor = spawn({compositor, "-d", m_display}, -1, -1);
        if (m_compositor < 0) {
            m_reason = "could not start " + compositor;
            return;
        }
    }

    int watchdogPipe[2];
    if (::pipe2(watchdogPipe, O_CLOEXEC) != 0) {
        m_reason = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // "xvfb-watchdog" becomes the script's $0, and the pids become "$@", so a server 1234 and a
    // compositor 1240 give "kill -s TERM 1234 1240". It is spawned after the compositor so that it
    // knows both pids.
    std::vector<std::string> watchdog = {"/bin/sh", "-c", kWatchdogScript, "xvfb-watchdog", std::to_string(m_server)};
    if (m_compositor > 0)
        watchdog.push_back(std::to_string(m_compositor));
    // Only this process holds the write end, which is close-on-exec and so is not inherited by
    // later children. The watchdog reads end of file when stop() closes it or when this process
    // dies.
    m_watchdog = spawn(watchdog, watchdogPipe[0], -1);
    ::close(watchdogPipe[0]);
    m_watchdogPipe = watchdogPipe[1];
    if (m_watchdog < 0) {
        m_reason = "could not start the watchdog shell";
        return;
    }

    if (m_options.compositor && !waitForCompositor())
        return;

    // Saved so that stop() can restore it, or unset it when there was none.
    if (const char* previous = std::getenv("DISPLAY"))
        m_savedDisplay = previous;
    ::setenv("DISPLAY", m_display.c_str(), 1);
    m_displaySet = true;
    m_available = true;
}

bool Xvfb::waitForServer(int displayFd)
{
    // One deadline covers both reading the number and connecting.
    const auto limit = deadline(m_options.startLimit);
    std::string text;
    // Xvfb writes the number followed by a newline. Partial reads accumulate until the newline
    // arrives.
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        if (left <= 0) {
            m_reason = "Xvfb did not report a display within " + std::to_string(m_options.startLimit) + " s";
            return false;
        }
        pollfd p{displayFd, POLLIN, 0};
        // The poll waits no longer than the time left. A timeout of 0 loops back to the deadline
        // check, which then reports the failure.
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[32];
        const ssize_t n = ::read(displayFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means end of file: every write end is closed, so Xvfb has exited.
        if (n <= 0) {
            m_reason = "Xvfb exited before reporting a display";
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // atoi stops at the newline, so "7\n" gives 7 and the display ":7".
    m_number = std::atoi(text.c_str());
    m_display = ":" + std::to_string(m_number);

    // It reports when it listens; a connection proves it.
    while (true) {
        if (Display* d = open(m_display)) {
            XCloseDisplay(d);
            return true;
        }
        // After the first reaped() reaps the server, the second call sees ECHILD and still answers
        // true. m_server then becomes -1, so stop() will not signal a pid that may have been
        // reused.
        if (Clock::now() >= limit || reaped(m_server)) {
            if (reaped(m_server))
                m_server = -1;
            m_reason = "could not connect to Xvfb on " + m_display;
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

bool Xvfb::waitForCompositor()
{
    Display* d = open(m_display);
    if (!d) {
        m_reason = "could not connect to Xvfb on " + m_display;
        return false;
    }
    // With False, the atom is created if the server does not know it yet.
    const Atom selection = XInternAtom(d, kCompositorSelection, False);
    const auto limit = deadline(m_options.startLimit);
    bool managed = false;
    // The selection gains an owner once the compositor manages the screen. Until then the loop
    // polls every kPollStep.
    while (!(managed = XGetSelectionOwner(d, selection) != None)) {
        if (reaped(m_compositor)) {
            m_compositor = -1;
            m_reason = m_options.compositorProgram + " exited before managing the screen";
            break;
        }
        if (Clock::now() >= limit) {
            m_reason = m_options.compositorProgram + " did not manage the screen within " +
                       std::to_string(m_options.startLimit) + " s";
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    XCloseDisplay(d);
    return managed;
}

void Xvfb::stop()
{
    // The watchdog first, so that it never signals a pid reaped below and reused since.
    end(m_watchdog, SIGKILL);
    // With the watchdog gone, nothing reads the pipe, and closing it cannot trigger any kill.
    if (m_watchdogPipe >= 0) {
        ::close(m_watchdogPipe);
        m_watchdogPipe = -1;
    }
    // Each end() sends SIGTERM and falls back on SIGKILL after kStopLimit.
    end(m_compositor);
    end(m_server);
    // Only when start() reached the point of setting DISPLAY.
    if (m_displaySet) {
        if (m_savedDisplay)
            ::setenv("DISPLAY", m_savedDisplay->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        m_displaySet = false;
    }
}

Grab Xvfb::grab(int x, int y, int width, int height) const
{
    // The rectangle must lie wholly on the screen. On a 640-wide screen, x 600 with width 41
    // reaches 641 and gives an empty Grab.
    if (!m_available || m_server < 0 || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > m_options.width ||
        y + height > m_options.height)
        return {};
    Display* d = open(m_display);
    if (!d)
        return {};
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) {
        XCloseDisplay(d);
        return {};
    }
    // Each channel is masked and shifted down to the low byte. A red_mask of 0xff0000 shifts by
    // 16, and the cast keeps the 8 bits of the 24-bit screen's channels.
    const int rs = lowestBit(image->red_mask), gs = lowestBit(image->green_mask), bs = lowestBit(image->blue_mask);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::size_t i = 0;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long pixel = XGetPixel(image, col, row);
            rgb[i++] = static_cast<std::uint8_t>((pixel & image->red_mask) >> rs);
            rgb[i++] = static_cast<std::uint8_t>((pixel & image->green_mask) >> gs);
            rgb[i++] = static_cast<std::uint8_t>((pixel & image->blue_mask) >> bs);
        }
    XDestroyImage(image);
    XCloseDisplay(d);
    return Grab(width, height, std::move(rgb));
}

} // namespace xvfbtest
