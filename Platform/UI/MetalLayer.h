#pragma once

#include "Platform/UI/Layer.h"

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
};

} // namespace ui
