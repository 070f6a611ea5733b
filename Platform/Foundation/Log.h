#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// The two logs of the system: the system log (diagnostics of the native code) and the script
// host's error log. Lines go to standard error; while a capture is alive they are also kept
// in memory so tests can read them. Thread-safe.
class Log {
public:
    enum class Channel { system, hostError };

    static void system(std::string_view line);
    static void hostError(std::string_view line);
    static void write(Channel channel, std::string_view line);

    // Keeps every line written while it lives (all threads). Captures may nest.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        std::vector<std::string> lines(Channel channel = Channel::system) const;
        bool contains(std::string_view line, Channel channel = Channel::system) const;
        std::size_t count(std::string_view line, Channel channel = Channel::system) const;
        void clear();

    private:
        friend class Log;
        std::vector<std::pair<Channel, std::string>> m_lines;
    };

    // Lines are printed to standard error unless VELMORA_LOG_QUIET is set or quiet(true).
    static void setQuiet(bool quiet);
};

} // namespace foundation
