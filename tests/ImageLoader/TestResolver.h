#pragma once

#include <chrono>

// This test program's own getaddrinfo, which libcurl's resolver threads call too: names under
// ".test" (any case, with or without a trailing dot) resolve to 127.0.0.1, and every other name
// goes to the system's resolver. While a SlowLookups lives, a lookup of a ".test" name that
// starts with "slow." blocks until the SlowLookups ends, or `limit` at most.
namespace testresolver {

class SlowLookups {
public:
    static constexpr std::chrono::seconds limit{30};

    SlowLookups();
    // Lets the blocked lookups go and waits (at most `limit`) until they have returned.
    ~SlowLookups();
    SlowLookups(const SlowLookups&) = delete;
    SlowLookups& operator=(const SlowLookups&) = delete;

    // Lookups blocked now.
    int blocked() const;
    // Waits at most `limit` until `count` lookups are blocked.
    bool waitUntilBlocked(int count) const;
};

} // namespace testresolver
