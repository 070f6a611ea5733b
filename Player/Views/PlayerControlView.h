#pragma once

#include "Platform/Observe/Property.h"
#include "Platform/UI/Views/View.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace foundation {
class DateComponentsFormatter;
class Progress;
}
namespace ui {
class Control;
class GestureRecognizer;
class ImageView;
class Label;
class ProgressView;
class Slider;
class VolumeView;
}
class PlayerSlider;
class VideoPlayer;

// The control bar over the video of one player: a play/pause button in the centre, the audio,
// caption and fullscreen buttons at the top right with a logo at the top left, and at the
// bottom a seek slider with a position / duration label above its right end and a title on
// the left. A hidden progress bar anchors the bottom row; a near-invisible system volume view
// sets the output volume, and the bar sets the screen brightness.
//
// The widgets are laid out relative to the bar only, so the bar keeps its inner layout when it
// moves between parents. The bar holds its engine strongly and its parent weakly. Main thread
// only.
class PlayerControlView : public ui::View {
public:
    // What the bar forwards its fullscreen, audio and caption taps to. A parent view that is
    // no Parent receives none of them.
    class Parent {
    public:
        virtual ~Parent() = default;
        virtual void onFullscreenTap(ui::GestureRecognizer& sender) = 0;
        virtual void onSelectAudioTap(ui::GestureRecognizer& sender) = 0;
        virtual void onSelectCaptionTap(ui::GestureRecognizer& sender) = 0;
    };

    static constexpr const char* playIcon = "player/play";
    static constexpr const char* pauseIcon = "player/pause";
    static constexpr const char* fullscreenIcon = "player/fullscreen";
    static constexpr const char* fullscreenExitIcon = "player/fullscreen_exit";
    static constexpr const char* captionIcon = "player/caption";
    static constexpr const char* audioIcon = "player/volume";
    static constexpr std::size_t defaultIconSize = 48;
    static constexpr double fadeDuration = 0.5;
    // The top inset of the button row when the bar's safe area has none.
    static constexpr double defaultTopInset = 24;
    static constexpr double volumeViewAlpha = 0.00001;

    static std::shared_ptr<PlayerControlView> make() { return ui::View::create<PlayerControlView>(); }

    // Observed: shown in the title label.
    std::optional<std::string> title() const { return m_title.get(); }
    void setTitle(std::optional<std::string> title) { m_title.set(std::move(title)); }
    // Observed: the logo image is loaded from this URL; none, or a text that is no URL, shows
    // no logo.
    std::optional<std::string> logo() const { return m_logo.get(); }
    void setLogo(std::optional<std::string> logo) { m_logo.set(std::move(logo)); }

    // Width and height of the four buttons, 48 until set; setting it lays the bar out again.
    std::size_t iconSize() const { return m_iconSize; }
    void setIconSize(std::size_t iconSize);

    const std::shared_ptr<VideoPlayer>& player() const { return m_player; }
    void setPlayer(std::shared_ptr<VideoPlayer> player) { m_player = std::move(player); }
    std::shared_ptr<ui::View> parentView() const { return m_parentView.lock(); }
    void setParentView(std::weak_ptr<ui::View> parentView) { m_parentView = std::move(parentView); }

    // The widgets, each made on first read.
    std::shared_ptr<ui::View> playButton();
    std::shared_ptr<ui::View> audioButton();
    std::shared_ptr<ui::View> captionButton();
    std::shared_ptr<ui::View> fullscreenButton();
    std::shared_ptr<ui::ImageView> logoView();
    // Hidden for good: the layout anchor of the bottom row, driven by progress().
    std::shared_ptr<ui::ProgressView> progressBar();
    std::shared_ptr<foundation::Progress> progress();
    std::shared_ptr<PlayerSlider> sliderBar();
    std::shared_ptr<ui::Label> durationLabel();
    std::shared_ptr<ui::Label> titleLabel();
    // Formats positions and durations for the duration label (H:MM:SS).
    std::shared_ptr<foundation::DateComponentsFormatter> timeFormatter();

    // Which of showControls / hideControls ran last (not whether its fade has ended).
    bool isControlsVisible() const { return m_isControlsVisible; }
    void setIsControlsVisible(bool visible) { m_isControlsVisible = visible; }
    // Observed: chooses the fullscreen button's icon.
    bool isFullscreen() const { return m_isFullscreen.get(); }
    void setIsFullscreen(bool fullscreen) { m_isFullscreen.set(fullscreen); }
    // Observed, 0..1 (kept in range by the caller): each set after the first drives the system
    // volume, on the main thread.
    double volumeValue() const { return m_volumeValue.get(); }
    void setVolumeValue(double value) { m_volumeValue.set(value); }
    // Observed, 0..1 (kept in range by the caller): drives the screen brightness, on the main
    // thread.
    double brightnessValue() const { return m_brightnessValue.get(); }
    void setBrightnessValue(double value) { m_brightnessValue.set(value); }

    // Fade the bar in or out over fadeDuration; the last call wins: the bar ends in its state,
    // and the end of a fade that a later call cut short changes nothing (a show is never
    // followed by the hide of an earlier call).
    void showControls();
    void hideControls();
    // The play button's icon: pause while playing, play otherwise.
    void updatePlayState(bool playing);
    // Sets the system volume view's slider to the value, without sending its action.
    void updateVolume(double volume);
    // The current system output volume.
    double defaultVolumeValue();

    // Button targets. A play tap pauses a playing engine and resumes one that is not; at the
    // end of the file it plays the file again from its start.
    void onPlayTap(ui::GestureRecognizer& sender);
    void onFullscreenTap(ui::GestureRecognizer& sender);
    void onSelectAudioTap(ui::GestureRecognizer& sender);
    void onSelectCaptionTap(ui::GestureRecognizer& sender);

protected:
    PlayerControlView() = default;
    void build() override;

private:
    friend struct PlayerControlViewTestAccess; // the tests of the helpers below

    // The seek slider's value-changed action: seeks to the slider's whole seconds. A sender
    // that is no slider is ignored.
    void _seekToPlay(ui::Control& sender);
    void _changePlayButtonIcon(bool playing);
    // Replaces a button's icon when its first subview is an image view.
    void _updateIcon(ui::View& view, const std::string& icon);
    // A round translucent button showing the named icon, white, at half its size.
    std::shared_ptr<ui::View> _makeControlView(const std::string& icon);

    void _setupUI();
    void _layout();
    void _bind();
    std::shared_ptr<ui::VolumeView> volumeView();
    std::shared_ptr<ui::Slider> systemVolumeSlider();

    observe::Property<std::optional<std::string>> m_title;
    observe::Property<std::optional<std::string>> m_logo;
    std::size_t m_iconSize{defaultIconSize};
    std::shared_ptr<VideoPlayer> m_player;
    std::weak_ptr<ui::View> m_parentView;

    std::shared_ptr<ui::View> m_playButton;
    std::shared_ptr<ui::View> m_audioButton;
    std::shared_ptr<ui::View> m_captionButton;
    std::shared_ptr<ui::View> m_fullscreenButton;
    std::shared_ptr<ui::ImageView> m_logoView;
    std::shared_ptr<ui::ProgressView> m_progressBar;
    std::shared_ptr<foundation::Progress> m_progress;
    std::shared_ptr<PlayerSlider> m_sliderBar;
    std::shared_ptr<ui::Label> m_durationLabel;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<foundation::DateComponentsFormatter> m_timeFormatter;
    std::shared_ptr<ui::VolumeView> m_volumeView;

    bool m_isControlsVisible{true};
    std::uint64_t m_fade{0}; // counts show and hide calls; a fade's end acts only if it is the last
    observe::Property<bool> m_isFullscreen{false};
    observe::Property<double> m_volumeValue{0.0};
    observe::Property<double> m_brightnessValue{0.0};
};
