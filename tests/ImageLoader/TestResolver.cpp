#include "TestResolver.h"

#include <condition_variable>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <netdb.h>

namespace testresolver {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding{false};
    int blocked{0};
};

State& state()
{
    static State* s = new State; // lookups may still return while the program exits
    return *s;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

GetAddrInfo next()
{
    // The next definition after this program's: the system's, or a sanitizer's wrapper of it.
    static const auto found = reinterpret_cast<GetAddrInfo>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return found;
}

// The name in lower case without a trailing dot.
std::string canonical(const char* node)
{
    std::string name(node);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

void blockWhileHeld()
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    if (!s.holding)
        return;
    ++s.blocked;
    s.changed.notify_all();
    s.changed.wait_for(lock, SlowLookups::limit, [&] { return !s.holding; });
    --s.blocked;
    s.changed.notify_all();
}

} // namespace

SlowLookups::SlowLookups()
{
    std::lock_guard lock(state().mutex);
    state().holding = true;
}

SlowLookups::~SlowLookups()
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.holding = false;
    s.changed.notify_all();
    s.changed.wait_for(lock, limit, [&] { return s.blocked == 0; });
}

int SlowLookups::blocked() const
{
    std::lock_guard lock(state().mutex);
    return state().blocked;
}

bool SlowLookups::waitUntilBlocked(int count) const
{
    State& s = state();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, limit, [&] { return s.blocked >= count; });
}

} // namespace testresolver

// Exported from the program because libcurl refers to it, so it comes before the C library's.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node) {
        const std::string name = testresolver::canonical(node);
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".test") == 0) {
            if (name.rfind("slow.", 0) == 0)
                testresolver::blockWhileHeld();
            return testresolver::next()("127.0.0.1", service, hints, result);
        }
    }
    return testresolver::next()(node, service, hints, result);
}
