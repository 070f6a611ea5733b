#pragma once

#include "Platform/UI/Graphics/Layer.h"

#include <cstdint>
#include <memory>

namespace ui {

// The GPU-backed layer that a render view uses and that the engine hands to mpv.
class MetalLayer : public Layer {
public:
    static std::shared_ptr<MetalLayer> make() { return std::make_shared<MetalLayer>(); }

    // The native surface handle passed to mpv as "wid". Without a window-system surface
    // (always, for now) it is the layer's own address as a 64-bit integer.
    std::int64_t surfaceHandle() const { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this)); }

    // Drawables are only rendered into and displayed, never sampled. On by default.
    bool framebufferOnly() const { return m_framebufferOnly; }
    void setFramebufferOnly(bool only) { m_framebufferOnly = only; }

    // Asks for content beyond the standard dynamic range. Off by default.
    bool wantsExtendedDynamicRangeContent() const { return m_wantsExtendedDynamicRangeContent; }
    void setWantsExtendedDynamicRangeContent(bool wants) { m_wantsExtendedDynamicRangeContent = wants; }

private:
    bool m_framebufferOnly{true};
    bool m_wantsExtendedDynamicRangeContent{false};
};

} // namespace ui
