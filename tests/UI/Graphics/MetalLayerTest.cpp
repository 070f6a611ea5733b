/*
 * Checks that MetalLayer::make attaches a surface only while a surface factory is installed, and
 * that a layer without one reports its own address as its surface handle.
 */
#include "Platform/UI/Graphics/MetalLayer.h"

#include <gtest/gtest.h>

#include <type_traits>

using ui::MetalLayer;

// A layer built directly would miss the surface that make() gives it.
static_assert(!std::is_default_constructible_v<MetalLayer>);

namespace {

class FakeSurface final : public MetalLayer::Surface {
public:
    std::int64_t handle() const override { return 0x51; }
};

} // namespace

TEST(MetalLayerTest, MakeGivesTheLayerASurfaceWhileAFactoryIsInstalled)
{
    const auto headless = MetalLayer::make();
    EXPECT_EQ(headless->surface(), nullptr);
    EXPECT_EQ(headless->surfaceHandle(), static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(headless.get())));

    MetalLayer::setSurfaceFactory([] { return std::make_unique<FakeSurface>(); });
    const auto onScreen = MetalLayer::make();
    // Resetting the factory before the assertions keeps it from leaking into later tests when
    // ASSERT_NE returns early.
    MetalLayer::setSurfaceFactory({});
    ASSERT_NE(onScreen->surface(), nullptr);
    EXPECT_EQ(onScreen->surfaceHandle(), 0x51);
    EXPECT_EQ(MetalLayer::make()->surface(), nullptr);
}
