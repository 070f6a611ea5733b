#pragma once

#include "Platform/UI/Controllers/ViewController.h"

#include <memory>

namespace ui {
class View;
}

// Shows a player's three layers over the whole screen, in landscape, with the status bar hidden.
// It holds no playback state: the fullscreen toggle of PlayerView sets the layers, calls
// layoutPlayerView and presents it. Main thread only.
class PlayerViewController : public ui::ViewController {
public:
    static constexpr double eventsInset = 100;

    static std::shared_ptr<PlayerViewController> make()
    {
        struct Made final : PlayerViewController {};
        return std::make_shared<Made>();
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }
    bool prefersHomeIndicatorAutoHidden() const override { return true; }
    bool shouldAutorotate() const override { return true; }
    ui::InterfaceOrientationMask supportedInterfaceOrientations() const override
    {
        return ui::InterfaceOrientationMask::landscape;
    }

    // Adds the content view, the control bar and the gesture layer to the controller's view,
    // back to front, and replaces their constraints: the first two fill the view, the gesture
    // layer leaves 100-point bands free at the top and the bottom.
    void layoutPlayerView();

    const std::shared_ptr<ui::View>& contentView() const { return m_contentView; }
    void setContentView(std::shared_ptr<ui::View> view) { m_contentView = std::move(view); }
    const std::shared_ptr<ui::View>& controlView() const { return m_controlView; }
    void setControlView(std::shared_ptr<ui::View> view) { m_controlView = std::move(view); }
    const std::shared_ptr<ui::View>& eventsView() const { return m_eventsView; }
    void setEventsView(std::shared_ptr<ui::View> view) { m_eventsView = std::move(view); }

protected:
    PlayerViewController() = default;

private:
    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<ui::View> m_controlView;
    std::shared_ptr<ui::View> m_eventsView;
};
