#pragma once

namespace host {

// The invalidation protocol. A view that adopts it is told once, on the main thread, when the
// script removes it (or when the host that owns it goes). Leaving the window is not removal.
class Invalidating {
public:
    virtual ~Invalidating() = default;
    virtual void invalidate() = 0;
};

} // namespace host
