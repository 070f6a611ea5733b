#pragma once

#include "Platform/Observe/Property.h"
#include "Platform/UI/Views/View.h"

#include <memory>
#include <optional>
#include <string>

class PlayerRenderView;
class PlayerViewModel;

namespace ui {
class ImageView;
}

// The video layer of a player: a backdrop image (aspect fit, alpha 0.9) and above it the render
// view, both filling the view. It owns the engine, made on the first read of `viewModel` on the
// render view's layer. Sets no background of its own. Main thread only.
class PlayerContentView : public ui::View {
public:
    static std::shared_ptr<PlayerContentView> make() { return ui::View::create<PlayerContentView>(); }

    static constexpr double backdropAlpha = 0.9;

    // Made on first read, then kept for the view's whole life.
    std::shared_ptr<PlayerViewModel> viewModel();
    void setViewModel(std::shared_ptr<PlayerViewModel> viewModel) { m_viewModel = std::move(viewModel); }
    std::shared_ptr<ui::ImageView> backdropView();
    void setBackdropView(std::shared_ptr<ui::ImageView> view) { m_backdropView = std::move(view); }
    std::shared_ptr<PlayerRenderView> renderView();
    void setRenderView(std::shared_ptr<PlayerRenderView> view) { m_renderView = std::move(view); }

    // The backdrop image's URL. Observed: every assignment clears the backdrop and, for a URL,
    // loads it again through the image loader; no text, or a text that is no URL, loads nothing.
    std::optional<std::string> backdrop() const { return m_backdrop.get(); }
    void setBackdrop(std::optional<std::string> url) { m_backdrop.set(std::move(url)); }

protected:
    PlayerContentView() = default;
    void build() override;

private:
    void _setupUI();
    void _layout();
    void _bind();

    std::shared_ptr<PlayerViewModel> m_viewModel;
    std::shared_ptr<ui::ImageView> m_backdropView;
    std::shared_ptr<PlayerRenderView> m_renderView;
    observe::Property<std::optional<std::string>> m_backdrop;
};
