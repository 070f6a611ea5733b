/*
 * Sets up the Metal-backed layer once during build, and on every layout pass sets its contents
 * gravity back to aspect-fit.
 */
#include "Player/Views/PlayerRenderView.h"

#include "Platform/UI/Controllers/Device.h"
#include "Platform/UI/Graphics/Screen.h"

void PlayerRenderView::build()
{
    View::build();
    _setupUI();
}

void PlayerRenderView::_setupUI()
{
    const auto metal = metalLayer();
    // Native scale makes the layer's drawable match the screen's physical pixels.
    metal->setContentsScale(ui::Screen::main().nativeScale());
    metal->setFramebufferOnly(true);
    if (ui::Device::current().isSystemVersionAtLeast(16, 0, 0))
        metal->setWantsExtendedDynamicRangeContent(true);
}

void PlayerRenderView::layoutSubviews()
{
    View::layoutSubviews();
    layer()->setContentsGravity(ui::ContentsGravity::resizeAspect);
}
