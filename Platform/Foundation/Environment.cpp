/*
 * Wraps the process environment so that every read, listing, set and unset made here holds one
 * shared mutex and never interleaves with another made here. Names that are empty or contain '='
 * are refused before the lock is taken. Scoped records the variable's value, or its absence, when
 * it is built and puts that state back when it is destroyed.
 */
#include "Platform/Foundation/Environment.h"

#include <cstdlib>
#include <mutex>

extern char** environ;

namespace foundation {

namespace {

std::mutex& environmentMutex()
{
    // A function-local static is built on its first call, so the mutex exists even for callers
    // that run during static initialisation.
    static std::mutex mutex;
    return mutex;
}

bool validName(const std::string& name) { return !name.empty() && name.find('=') == std::string::npos; }

} // namespace

std::optional<std::string> Environment::value(const std::string& name)
{
    if (!validName(name))
        return std::nullopt;
    std::lock_guard lock(environmentMutex());
    // The pointer getenv returns can be invalidated by a later setenv or unsetenv, so it is copied
    // into a std::string while the lock is still held.
    const char* found = std::getenv(name.c_str());
    if (!found)
        return std::nullopt;
    return std::string(found);
}

std::map<std::string, std::string> Environment::all()
{
    std::lock_guard lock(environmentMutex());
    std::map<std::string, std::string> result;
    // environ may be null for an empty environment; the list ends at a null entry.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string line(*entry);
        const auto equals = line.find('=');
        // Entries with no '=' or a leading '=' are skipped. "A=b=c" gives the key "A" and the
        // value "b=c". With a repeated key, emplace keeps the first one.
        if (equals != std::string::npos && equals > 0)
            result.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return result;
}

void Environment::set(const std::string& name, const std::string& value)
{
    if (!validName(name))
        return;
    std::lock_guard lock(environmentMutex());
    ::setenv(name.c_str(), value.c_str(), 1);
}

void Environment::unset(const std::string& name)
{
    if (!validName(name))
        return;
    std::lock_guard lock(environmentMutex());
    ::unsetenv(name.c_str());
}

// m_name is declared before m_previous, so it is already filled when Environment::value reads the
// earlier state.
Environment::Scoped::Scoped(std::string name, std::optional<std::string> value)
    : m_name(std::move(name)), m_previous(Environment::value(m_name))
{
    if (value)
        Environment::set(m_name, *value);
    else
        Environment::unset(m_name);
}

Environment::Scoped::~Scoped()
{
    if (m_previous)
        Environment::set(m_name, *m_previous);
    else
        Environment::unset(m_name);
}

} // namespace foundation
