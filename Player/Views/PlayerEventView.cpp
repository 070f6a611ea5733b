/*
 * Builds the player's gesture layer and routes its input. build adds a pan and a tap recogniser
 * whose actions reach _handleSwipe and _handleTap through a weak reference, so a recogniser that
 * outlives the layer does nothing. A tap is taken first by an open picker, then by a shown level
 * indicator, and only otherwise goes to the event delegate, while every pan event goes straight to
 * it. hitTest and the pan's delegate check both use takesPoint over m_ignoreViews, so a shown
 * control of the bar under the finger keeps the touch. The level indicator's fades share
 * m_indicatorFade, so only the latest fade's completion changes its hidden state.
 */
#include "Player/Views/PlayerEventView.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Views/PanGestureRecognizer.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Widgets/ActivityIndicatorView.h"
#include "Platform/UI/Widgets/Slider.h"
#include "Player/Views/PlayerMediaSelectItemModel.h"
#include "Player/Views/PlayerMediaSelectView.h"
#include "Player/Views/PlayerNumberValueView.h"

namespace {

// The level indicator's look and place: 20% black, 7-point corners, 10 points below the layer's
// top, at least 200 wide, holding values from 0 to 100.
constexpr double indicatorBackgroundAlpha = 0.2;
constexpr double indicatorCornerRadius = 7;
constexpr double indicatorTop = 10;
constexpr double indicatorMinWidth = 200;
constexpr unsigned indicatorMaxValue = 100;
constexpr unsigned indicatorMinValue = 0;
// Below this alpha a view takes no touches, as in the platform's hit test.
constexpr double minimumTouchAlpha = 0.01;

} // namespace

// _setupEvent adds the level indicator before the spinner is added here, so the spinner lies above
// it; the picker, added later, lies above both.
void PlayerEventView::build()
{
    View::build();
    _setupEvent();
    addSubview(indicator());
    layout::make(*indicator(), [&](layout::ConstraintMaker& m) { m.center().equalTo(*this); });
}

const std::shared_ptr<PlayerNumberValueView>& PlayerEventView::numberValueView()
{
    if (!m_numberValueView) {
        m_numberValueView = PlayerNumberValueView::make();
        m_numberValueView->setMaxValue(indicatorMaxValue);
        m_numberValueView->setMinValue(indicatorMinValue);
        m_numberValueView->setBackgroundColor(ui::Color::fromRGB(0, 0, 0, indicatorBackgroundAlpha));
        m_numberValueView->layer()->setCornerRadius(indicatorCornerRadius);
        // Masking clips the content to the rounded corners.
        m_numberValueView->layer()->setMasksToBounds(true);
        // The bar only shows the level; touching it changes nothing.
        m_numberValueView->sliderBar()->setEnabled(false);
        m_numberValueView->setClipsToBounds(true);
        // Starts hidden at full alpha; showNumberValueIndicator unhides it before fading.
        m_numberValueView->setHidden(true);
    }
    return m_numberValueView;
}

const std::shared_ptr<PlayerMediaSelectView>& PlayerEventView::selectView()
{
    // Made but not added; showMediaSelectView adds it, and isSelectPresent tests that.
    if (!m_selectView) {
        m_selectView = PlayerMediaSelectView::make();
        m_selectView->setUserInteractionEnabled(true);
    }
    return m_selectView;
}

const std::shared_ptr<ui::ActivityIndicatorView>& PlayerEventView::indicator()
{
    if (!m_indicator) {
        m_indicator = ui::ActivityIndicatorView::make(ui::ActivityIndicatorViewStyle::medium);
        m_indicator->setColor(ui::Color::white());
    }
    return m_indicator;
}

void PlayerEventView::_setupEvent()
{
    addSubview(numberValueView());
    layout::make(*numberValueView(), [&](layout::ConstraintMaker& m) {
        m.centerX().equalTo(layout::centerXOf(*this));
        m.top().equalTo(layout::topOf(*this)).offset(indicatorTop);
        // Only a minimum width, so the indicator can grow with its content.
        m.width().greaterThanOrEqualTo(indicatorMinWidth);
    });
    setUserInteractionEnabled(true);

    // The layer owns its recognisers, so a strong capture would make a cycle from the layer
    // through the recogniser's closure back to the layer.
    std::weak_ptr<PlayerEventView> weakSelf = sharedAs<PlayerEventView>();
    auto pan = ui::PanGestureRecognizer::make([weakSelf](ui::GestureRecognizer& recognizer) {
        if (auto self = weakSelf.lock())
            self->_handleSwipe(recognizer);
    });
    // Only the pan gets the layer as delegate, so only pans are filtered by
    // gestureRecognizerShouldReceiveTouch.
    pan->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(sharedAs<PlayerEventView>()));
    addGestureRecognizer(pan);

    auto tap = ui::TapGestureRecognizer::make([weakSelf](ui::GestureRecognizer& recognizer) {
        if (auto self = weakSelf.lock())
            self->_handleTap(recognizer);
    });
    // The touches of a tap still reach the views under the finger (the picker's rows).
    tap->setCancelsTouchesInView(false);
    addGestureRecognizer(tap);
}

bool PlayerEventView::isSelectPresent()
{
    // Reading selectView creates the picker if needed, so this never sees a null picker.
    return selectView()->superview() != nullptr;
}

bool PlayerEventView::isNumberValueViewPresent()
{
    return !numberValueView()->isHidden();
}

void PlayerEventView::showNumberValueIndicator(bool show)
{
    DISPATCH_ASSERT_MAIN();
    // Unhiding comes before the fade so the alpha change is seen; hiding happens only in the
    // completion.
    if (show)
        numberValueView()->setHidden(false);
    // Both blocks hold the layer until they have run.
    auto self = sharedAs<PlayerEventView>();
    // Example: a show (fade 1) and, within 0.15 s, a hide (fade 2); the show's completion sees 2,
    // not 1, and leaves the view alone, and the hide's completion hides it. In the reverse order,
    // an earlier hide cannot hide a view a later show made visible.
    const std::uint64_t fade = ++m_indicatorFade;
    View::animate(
        show ? indicatorShowDuration : indicatorHideDuration,
        [self, show] { self->numberValueView()->setAlpha(show ? 1.0 : 0.0); },
        // A later call has taken over: this fade's end changes nothing.
        [self, show, fade](bool) {
            if (self->m_indicatorFade == fade)
                self->numberValueView()->setHidden(!show);
        });
}

void PlayerEventView::showVolumeIndicator(bool show)
{
    // The icon is set even when hiding, so it can change during a hide fade.
    numberValueView()->setIconName(volumeIconName);
    showNumberValueIndicator(show);
}

void PlayerEventView::showBrightnessIndicator(bool show)
{
    numberValueView()->setIconName(brightnessIconName);
    showNumberValueIndicator(show);
}

void PlayerEventView::showMediaSelectView(const std::optional<std::vector<PlayerTrackModel>>& tracks,
                                          const std::optional<std::string>& currentID)
{
    DISPATCH_ASSERT_MAIN();
    PlayerMediaSelectView::Rows rows;
    if (tracks) {
        rows.reserve(tracks->size());
        for (const PlayerTrackModel& track : *tracks) {
            auto row = PlayerMediaSelectItemModel::make();
            row->setItem(track);
            // Without a currentID no row is marked; several tracks with that ID are all marked.
            row->setIsSelected(currentID && track.ID() == *currentID);
            rows.push_back(std::move(row));
        }
    }
    auto picker = selectView();
    // Constraints are added only on the first show; adding them again would stack duplicate
    // constraints.
    if (!picker->superview()) {
        addSubview(picker);
        layout::make(*picker, [&](layout::ConstraintMaker& m) {
            m.center().equalTo(*this);
            // The proportional size gives way to the cap.
            m.width().equalTo(layout::widthOf(*this)).multipliedBy(pickerWidthFraction).priority(layout::Priority::high);
            // Example: a layer 1600 wide gives 0.65 × 1600 = 1040, over the cap, so the width is
            // 800; a layer 1000 wide gives 650.
            m.width().lessThanOrEqualTo(pickerMaxWidth);
            m.height().equalTo(layout::heightOf(*this)).multipliedBy(pickerHeightFraction).priority(layout::Priority::high);
            m.height().lessThanOrEqualTo(pickerMaxHeight);
        });
    }
    // The rows replace the old ones wholesale before the reload.
    picker->setDatasource(std::move(rows));
    picker->reloadData();
}

bool PlayerEventView::takesPoint(const ui::View& view, ui::Point point)
{
    // A view without a superview counts as on a bar at alpha 0.
    if (!view.superview() || !view.pointInside(point))
        return false;
    // Nothing that is not shown takes touches: neither the view nor any view above it may be
    // hidden or transparent.
    std::shared_ptr<const ui::View> above;
    // `above` holds each superview alive while `v` points into it.
    for (const ui::View* v = &view; v; above = v->superview(), v = above.get())
        if (v->isHidden() || v->alpha() < minimumTouchAlpha)
            return false;
    return true;
}

std::shared_ptr<ui::View> PlayerEventView::hitTest(ui::Point point)
{
    DISPATCH_ASSERT_MAIN();
    // Ignore views lie outside the layer, so the point is converted into each one's space; the
    // first shown view taking it wins, and null entries are skipped.
    for (const auto& view : m_ignoreViews)
        if (view && takesPoint(*view, convertPoint(point, view.get())))
            return view;
    return View::hitTest(point);
}

bool PlayerEventView::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch)
{
    // Refusing these touches keeps a drag on a shown control from starting a pan.
    for (const auto& view : m_ignoreViews)
        if (view && takesPoint(*view, touch.locationInView(view.get())))
            return false;
    return true;
}

void PlayerEventView::_handleTap(ui::GestureRecognizer& recognizer)
{
    // The picker is checked before the level indicator. A tap inside the picker does nothing here,
    // and its rows still get the touch because the tap does not cancel touches.
    if (isSelectPresent()) {
        auto picker = selectView();
        // Bounds hold their left and top edges, not their right and bottom ones.
        if (!picker->bounds().contains(recognizer.locationInView(picker.get())))
            picker->dismiss();
        return;
    }
    if (isNumberValueViewPresent()) {
        showNumberValueIndicator(false);
        return;
    }
    // With no delegate left, the tap is dropped.
    if (auto delegate = eventDelegate())
        delegate->playerGestureEvent(recognizer, ui::Point{});
}

// Pans skip the picker and indicator checks; each state of the pan is reported.
void PlayerEventView::_handleSwipe(ui::GestureRecognizer& recognizer)
{
    if (auto delegate = eventDelegate())
        delegate->playerGestureEvent(recognizer, ui::Point{});
}
