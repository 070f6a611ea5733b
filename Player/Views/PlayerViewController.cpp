/*
 * Hosts the player's layers while the player is fullscreen. PlayerView hands in the content,
 * control and gesture views and then calls layoutPlayerView, which adds each one that is set to
 * the root, bottom to top, and pins it. The status bar is hidden as the controller appears and
 * shown again as it disappears.
 */
#include "Player/Views/PlayerViewController.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Views/View.h"

void PlayerViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // This lets the modally presented controller decide how the status bar looks.
    setModalPresentationCapturesStatusBarAppearance(true);
}

void PlayerViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    setNeedsStatusBarAppearanceUpdate();
    ui::Application::shared().setStatusBarHidden(true);
}

void PlayerViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    setNeedsStatusBarAppearanceUpdate();
    ui::Application::shared().setStatusBarHidden(false);
}

void PlayerViewController::layoutPlayerView()
{
    DISPATCH_ASSERT_MAIN();
    auto root = view();
    // Null layers are skipped, so a controller whose layers were cleared lays out nothing.
    for (const auto& layer : {m_contentView, m_controlView, m_eventsView})
        if (layer)
            root->addSubview(layer);
    if (m_contentView)
        layout::make(*m_contentView, [&](layout::ConstraintMaker& m) { m.edges().equalTo(*root); });
    if (m_controlView)
        layout::make(*m_controlView, [&](layout::ConstraintMaker& m) { m.edges().equalTo(*root); });
    if (m_eventsView)
        layout::make(*m_eventsView, [&](layout::ConstraintMaker& m) {
            m.left().equalTo(layout::leftOf(*root));
            m.right().equalTo(layout::rightOf(*root));
            // The gesture layer is inset by eventsInset at the top and bottom, unlike the embedded
            // layout, which pins it flush.
            m.top().equalTo(layout::topOf(*root)).offset(eventsInset);
            m.bottom().equalTo(layout::bottomOf(*root)).offset(-eventsInset);
        });
}
