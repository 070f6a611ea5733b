/*
 * Builds the player's video layer. `build` adds the backdrop and the render view, pins both to the
 * view's edges, then ties the `backdrop` property to the image loader. Each accessor creates its
 * widget on first call and then keeps it. `viewModel` makes the engine on the render view's layer,
 * and that accessor creates the render view first if it is still missing.
 */
#include "Player/Views/PlayerContentView.h"

#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerRenderView.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Widgets/ImageView.h"

void PlayerContentView::build()
{
    View::build();
    _setupUI();
    _layout();
    _bind();
}

std::shared_ptr<PlayerViewModel> PlayerContentView::viewModel()
{
    // A view model given earlier through setViewModel is kept, and no engine is made for it.
    if (!m_viewModel)
        m_viewModel = PlayerViewModel::make(renderView()->layer());
    return m_viewModel;
}

std::shared_ptr<ui::ImageView> PlayerContentView::backdropView()
{
    if (!m_backdropView) {
        m_backdropView = ui::ImageView::make();
        m_backdropView->setContentMode(ui::ContentMode::scaleAspectFit);
        m_backdropView->setAlpha(backdropAlpha);
    }
    return m_backdropView;
}

std::shared_ptr<PlayerRenderView> PlayerContentView::renderView()
{
    if (!m_renderView)
        m_renderView = PlayerRenderView::make();
    return m_renderView;
}

void PlayerContentView::_setupUI()
{
    // The render view is added second, so it lies above the backdrop image.
    addSubview(backdropView());
    addSubview(renderView());
}

void PlayerContentView::_layout()
{
    layout::make(*backdropView(), [this](layout::ConstraintMaker& m) { m.edges().equalTo(*this); });
    layout::make(*renderView(), [this](layout::ConstraintMaker& m) { m.edges().equalTo(*this); });
}

void PlayerContentView::_bind()
{
    auto weakSelf = std::weak_ptr<PlayerContentView>(sharedAs<PlayerContentView>());
    // Each change of the property hands the new text to the loader, which clears the backdrop
    // first. A nullopt therefore leaves the backdrop empty.
    m_backdrop.observe(weakSelf, [](PlayerContentView& self, const auto&) {
        // The loader refuses a text that is no URL of a scheme it fetches.
        imageloader::setImage(self.backdropView(), self.backdrop());
    });
}
