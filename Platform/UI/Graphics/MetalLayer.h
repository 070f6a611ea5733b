#pragma once

#include "Platform/UI/Graphics/Layer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

// The GPU-backed layer that a render view uses and that the engine hands to mpv.
//
// Where a window system is in use it has installed a surface factory: every layer made then
// gets a native surface (a child window) at once, and surfaceHandle() is that surface's id,
// which mpv keeps as "wid". The window system places, shows and reparents the surface after
// the layer's view. Without a factory (headless) there is no surface. Main thread only.
class MetalLayer : public Layer {
public:
    // A native window that the video is drawn into; destroyed with the layer.
    class Surface {
    public:
        virtual ~Surface() = default;
        virtual std::int64_t handle() const = 0;
    };
    // Makes a surface; may return none (the layer then has none).
    using SurfaceFactory = std::function<std::unique_ptr<Surface>()>;

    static std::shared_ptr<MetalLayer> make();
    ~MetalLayer() override;

    // Installs (or, with an empty function, removes) the factory for layers made from now on.
    static void setSurfaceFactory(SurfaceFactory factory);
    // Whether layers get native surfaces: a window system is in use.
    static bool hasSurfaceFactory();

    Surface* surface() const { return m_surface.get(); }

    // The native surface handle passed to mpv as "wid": the surface's id, or without a
    // surface the layer's own address as a 64-bit integer.
    std::int64_t surfaceHandle() const;

    // Drawables are only rendered into and displayed, never sampled. On by default.
    bool framebufferOnly() const { return m_framebufferOnly; }
    void setFramebufferOnly(bool only) { m_framebufferOnly = only; }

    // Asks for content beyond the standard dynamic range. Off by default.
    bool wantsExtendedDynamicRangeContent() const { return m_wantsExtendedDynamicRangeContent; }
    void setWantsExtendedDynamicRangeContent(bool wants) { m_wantsExtendedDynamicRangeContent = wants; }

protected:
    MetalLayer() = default; // make() gives the layer its surface

private:
    std::unique_ptr<Surface> m_surface;
    bool m_framebufferOnly{true};
    bool m_wantsExtendedDynamicRangeContent{false};
};

} // namespace ui
