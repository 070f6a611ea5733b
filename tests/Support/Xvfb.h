#pragma once
// A virtual X server for one test: Xvfb on a display number it picks itself, optionally with
// the xcompmgr compositor on it, DISPLAY pointed at it while it lives, and both processes killed
// and reaped when it ends. A watchdog process ends them too if the test process dies first, so
// a crashed test leaves no server behind. The root window starts black (with the compositor,
// grey: (128, 128, 128)) and no cursor is drawn.
//
// Xvfb picks the display number and binds it atomically, so tests run side by side each get
// their own. Use from the test's main thread, before anything in the process reads DISPLAY on another
// thread: construction and destruction set and restore the environment variable.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xvfbtest {

struct Rgb {
    std::uint8_t r{0};
    std::uint8_t g{0};
    std::uint8_t b{0};

    bool operator==(const Rgb&) const = default;
};

// Within `tolerance` on every channel.
bool near(Rgb a, Rgb b, int tolerance);
std::string describe(Rgb c); // "(r, g, b)"

// Pixels read from the screen, row by row, three bytes (R, G, B) a pixel.
class Grab {
public:
    Grab() = default;
    Grab(int width, int height, std::vector<std::uint8_t> rgb);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_rgb.empty(); }
    const std::vector<std::uint8_t>& bytes() const { return m_rgb; }
    // The pixel at (x, y) of the grab; black outside it.
    Rgb at(int x, int y) const;
    // Writes the grab as a PNG (for looking at a failure); false when it could not.
    bool writePng(const std::string& path) const;

private:
    int m_width{0};
    int m_height{0};
    std::vector<std::uint8_t> m_rgb;
};

class Xvfb {
public:
    struct Options {
        int width{640};
        int height{480};
        bool compositor{false};     // start xcompmgr and wait until it manages the screen
        double startLimit{30};      // seconds to wait for the server (and the compositor)
        std::string server{"Xvfb"}; // looked up on PATH unless it holds a slash
        std::string compositorProgram{"xcompmgr"};
        std::vector<std::string> arguments{}; // more of the server's own ("-extension", "MIT-SHM")
    };

    Xvfb();
    explicit Xvfb(Options options);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // False when the server could not be started or reached; reason() says why.
    bool available() const { return m_available; }
    // Whether a server that cannot start is a failure rather than a reason to skip: set
    // (kRequiredVariable=1) by scripts/test, which installs the programs.
    static constexpr const char* kRequiredVariable = "VELMORA_XVFB_REQUIRED";
    static bool required();
    const std::string& reason() const { return m_reason; }

    const std::string& display() const { return m_display; } // ":<n>"
    int number() const { return m_number; }
    pid_t serverPid() const { return m_server; }
    pid_t compositorPid() const { return m_compositor; }
    const Options& options() const { return m_options; }

    // A rectangle of the root window, read through a connection of its own; empty when it
    // cannot be read (no server, rectangle off the screen).
    Grab grab(int x, int y, int width, int height) const;
    Grab grabScreen() const { return grab(0, 0, m_options.width, m_options.height); }

    // Ends the processes and restores DISPLAY; the destructor does it when not done before.
    void stop();

private:
    void start();
    bool waitForServer(int displayFd);
    bool waitForCompositor();

    Options m_options;
    bool m_available{false};
    std::string m_reason;
    std::string m_display;
    int m_number{-1};
    pid_t m_server{-1};
    pid_t m_compositor{-1};
    pid_t m_watchdog{-1};
    int m_watchdogPipe{-1}; // its stdin: the watchdog kills the others when it reads end of file
    std::optional<std::string> m_savedDisplay;
    bool m_displaySet{false};
};

} // namespace xvfbtest
