/*
 * Creates GPU layers and, when a process-wide surface factory is installed, gives each new layer
 * its native surface at once. The factory lives in one function-local static shared by make(),
 * setSurfaceFactory() and hasSurfaceFactory(). surfaceHandle() then reports that surface's handle,
 * or the layer's own address when there is none.
 */
#include "Platform/UI/Graphics/MetalLayer.h"

#include "Platform/Dispatch/RunLoop.h"

namespace ui {

namespace {

MetalLayer::SurfaceFactory& surfaceFactory()
{
    static MetalLayer::SurfaceFactory factory;
    return factory;
}

} // namespace

std::shared_ptr<MetalLayer> MetalLayer::make()
{
    // A local subclass can reach the protected constructor, which std::make_shared cannot do on
    // MetalLayer itself.
    struct Made final : MetalLayer {};
    std::shared_ptr<MetalLayer> layer = std::make_shared<Made>();
    // The main-thread check runs only when a factory will be called. A factory that returns null
    // leaves m_surface empty, so surfaceHandle() falls back to the address.
    if (const auto& factory = surfaceFactory()) {
        DISPATCH_ASSERT_MAIN();
        layer->m_surface = factory();
    }
    return layer;
}

MetalLayer::~MetalLayer() = default;

void MetalLayer::setSurfaceFactory(SurfaceFactory factory)
{
    DISPATCH_ASSERT_MAIN();
    surfaceFactory() = std::move(factory);
}

bool MetalLayer::hasSurfaceFactory()
{
    return static_cast<bool>(surfaceFactory());
}

std::int64_t MetalLayer::surfaceHandle() const
{
    if (m_surface)
        return m_surface->handle();
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
}

} // namespace ui
