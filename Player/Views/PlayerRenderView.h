#pragma once

#include "Platform/UI/Graphics/MetalLayer.h"
#include "Platform/UI/Views/View.h"

#include <memory>

// The video surface: a plain view backed by a MetalLayer, into which the engine's mpv
// instance renders. The layer is set up once when the view is made: contents at the main
// screen's native scale, framebuffer-only, and extended dynamic range from system version 16
// on; every layout pass keeps its contents aspect-fitted. Main thread only.
class PlayerRenderView : public ui::View {
public:
    static std::shared_ptr<PlayerRenderView> make() { return ui::View::create<PlayerRenderView>(); }

    std::shared_ptr<ui::Layer> makeLayer() const override { return ui::MetalLayer::make(); }
    // The backing layer, which is always a MetalLayer.
    std::shared_ptr<ui::MetalLayer> metalLayer() const { return std::static_pointer_cast<ui::MetalLayer>(layer()); }

    void layoutSubviews() override;

protected:
    PlayerRenderView() = default;
    void build() override;

private:
    void _setupUI();
};
