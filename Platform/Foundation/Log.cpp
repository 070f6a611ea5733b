/*
 * Sends every log line through one mutex. Each live Capture, kept in a global list, gets a copy
 * tagged with its channel. The line is then printed to standard error with a channel tag unless
 * output is quiet. Captures add themselves when constructed and remove themselves when destroyed.
 * Their readers take the same mutex, so reading a capture never overlaps a write.
 */
#include "Platform/Foundation/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace foundation {

namespace {
std::mutex g_mutex;
std::vector<Log::Capture*> g_captures;
// quiet() is only called under g_mutex, so the environment is read at most once. After setQuiet
// has run, the environment is never consulted.
int g_quiet = -1; // -1: read the environment once

bool quiet()
{
    if (g_quiet < 0)
        g_quiet = std::getenv("VELMORA_LOG_QUIET") ? 1 : 0;
    return g_quiet == 1;
}
} // namespace

void Log::system(std::string_view line) { write(Channel::system, line); }
void Log::hostError(std::string_view line) { write(Channel::hostError, line); }

void Log::write(Channel channel, std::string_view line)
{
    std::lock_guard lock(g_mutex);
    for (Capture* capture : g_captures)
        capture->m_lines.emplace_back(channel, std::string(line));
    if (!quiet()) {
        const char* tag = channel == Channel::system ? "system" : "host error";
        // A string_view need not end in NUL, so %.*s prints exactly line.size() bytes.
        std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(line.size()), line.data());
    }
}

void Log::setQuiet(bool q)
{
    std::lock_guard lock(g_mutex);
    g_quiet = q ? 1 : 0;
}

Log::Capture::Capture()
{
    std::lock_guard lock(g_mutex);
    g_captures.push_back(this);
}

Log::Capture::~Capture()
{
    std::lock_guard lock(g_mutex);
    // Once the capture is unregistered, later writes no longer reach its m_lines.
    g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
}

std::vector<std::string> Log::Capture::lines(Channel channel) const
{
    std::lock_guard lock(g_mutex);
    std::vector<std::string> out;
    for (const auto& [c, line] : m_lines)
        if (c == channel)
            out.push_back(line);
    return out;
}

bool Log::Capture::contains(std::string_view line, Channel channel) const { return count(line, channel) > 0; }

std::size_t Log::Capture::count(std::string_view line, Channel channel) const
{
    std::lock_guard lock(g_mutex);
    return static_cast<std::size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const auto& entry) {
        return entry.first == channel && entry.second == line;
    }));
}

void Log::Capture::clear()
{
    std::lock_guard lock(g_mutex);
    m_lines.clear();
}

} // namespace foundation
