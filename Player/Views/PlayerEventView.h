#pragma once

#include "Platform/UI/Views/GestureRecognizerDelegate.h"
#include "Platform/UI/Views/View.h"
#include "Player/PlayerTrackModel.h"
#include "Player/Views/PlayerEventDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ActivityIndicatorView;
}
class PlayerMediaSelectView;
class PlayerNumberValueView;

// The transparent top layer of the player: reports its taps and pans to `eventDelegate`, lets
// the `ignoreViews` (the control bar's controls, which lie under it) keep their touches while
// their bar is visible, and holds three overlays, bottom to top: the level indicator, the
// buffering spinner and, while shown, the track picker. A tap first closes a shown picker (when
// outside it) or hides a shown level indicator, and only otherwise is reported; pans are always
// reported. Its owner gives it its frame through constraints. Main thread only.
class PlayerEventView : public ui::View, public ui::GestureRecognizerDelegate {
public:
    static constexpr const char* volumeIconName = "player/volume";
    static constexpr const char* brightnessIconName = "player/brightness";
    static constexpr double indicatorShowDuration = 0.15;
    static constexpr double indicatorHideDuration = 0.25;
    static constexpr double pickerWidthFraction = 0.65;
    static constexpr double pickerHeightFraction = 0.75;
    static constexpr double pickerMaxWidth = 800;
    static constexpr double pickerMaxHeight = 600;

    static std::shared_ptr<PlayerEventView> make() { return View::create<PlayerEventView>(); }

    // The level indicator, made on first read: range 0 to 100, translucent black, rounded, its
    // bar disabled, hidden at alpha 1.
    const std::shared_ptr<PlayerNumberValueView>& numberValueView();
    void setNumberValueView(std::shared_ptr<PlayerNumberValueView> view) { m_numberValueView = std::move(view); }
    // Views outside the layer that keep their touches while they are shown: neither they nor a
    // view above them is hidden or has an alpha below the platform hit test's minimum.
    const std::vector<std::shared_ptr<ui::View>>& ignoreViews() const { return m_ignoreViews; }
    void setIgnoreViews(std::vector<std::shared_ptr<ui::View>> views) { m_ignoreViews = std::move(views); }
    // Held weakly.
    std::shared_ptr<PlayerEventDelegate> eventDelegate() const { return m_eventDelegate.lock(); }
    void setEventDelegate(std::weak_ptr<PlayerEventDelegate> delegate) { m_eventDelegate = std::move(delegate); }
    // The track picker, made on first read and added by showMediaSelectView.
    const std::shared_ptr<PlayerMediaSelectView>& selectView();
    void setSelectView(std::shared_ptr<PlayerMediaSelectView> view) { m_selectView = std::move(view); }
    // The buffering spinner, made on first read (medium, white, stopped); the owner runs it.
    const std::shared_ptr<ui::ActivityIndicatorView>& indicator();
    void setIndicator(std::shared_ptr<ui::ActivityIndicatorView> view) { m_indicator = std::move(view); }

    // The picker has a superview (reading it makes it).
    bool isSelectPresent();
    // The level indicator is not hidden: from the start of a show to the end of a hide.
    bool isNumberValueViewPresent();
    // Fades the level indicator in over 0.15 s or out over 0.25 s; the last call wins: the end of
    // a fade that a later call cut short changes nothing.
    void showNumberValueIndicator(bool show);
    // Set the indicator's icon (also when hiding), then fade it.
    void showVolumeIndicator(bool show);
    void showBrightnessIndicator(bool show);
    // Fills the picker with one row per track, marking those whose ID is `currentID`, and shows
    // it centred at 0.65 x 0.75 of the layer (at most 800 x 600); a shown picker keeps its
    // place. The caller sets the picker's onSelectCallback first.
    void showMediaSelectView(const std::optional<std::vector<PlayerTrackModel>>& tracks,
                             const std::optional<std::string>& currentID);

    // A visible ignore view under the point, itself; else the platform's hit test.
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
    // The pan recogniser's delegate: no touches that begin on a visible ignore view.
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

protected:
    PlayerEventView() = default;
    void build() override;

private:
    void _setupEvent();
    void _handleTap(ui::GestureRecognizer& recognizer);
    void _handleSwipe(ui::GestureRecognizer& recognizer);
    // Whether an ignore view, shown, takes a point given in its own coordinates.
    static bool takesPoint(const ui::View& view, ui::Point point);

    std::shared_ptr<PlayerNumberValueView> m_numberValueView;
    std::vector<std::shared_ptr<ui::View>> m_ignoreViews;
    std::weak_ptr<PlayerEventDelegate> m_eventDelegate;
    std::shared_ptr<PlayerMediaSelectView> m_selectView;
    std::shared_ptr<ui::ActivityIndicatorView> m_indicator;
    std::uint64_t m_indicatorFade{0}; // counts the level indicator's fades; only the last one's end acts
};
