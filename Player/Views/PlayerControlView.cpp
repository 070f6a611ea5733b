/*
 * Builds the control bar drawn over the video and turns taps and slider moves into engine calls.
 * `build` reads the screen's brightness, then adds the widgets, lays them out and binds the taps
 * and observers, in that order. Each widget accessor creates its view on first call and keeps it.
 * The play tap and the slider act on `m_player` directly. The fullscreen, audio and caption taps
 * are passed to the parent view when it is a `Parent`. Showing and hiding fade the alpha, and the
 * counter `m_fade` makes sure only the latest fade's end changes the hidden state.
 */
#include "Player/Views/PlayerControlView.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/DateComponentsFormatter.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/Saturating.h"
#include "Platform/ImageLoader/ImageLoader.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Widgets/AudioSession.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Platform/UI/Widgets/Label.h"
#include "Platform/UI/Widgets/ProgressView.h"
#include "Platform/UI/Widgets/VolumeView.h"
#include "Player/VideoPlayer.h"
#include "Player/Views/PlayerSlider.h"
#include "Player/Views/PlayerSystemVolumeView.h"

#include <cmath>
#include <limits>

namespace {

// The button fill and border are black at these alphas, and the icon takes up half the button in
// each direction.
constexpr double buttonAlpha = 0.25;
constexpr double buttonBorderWidth = 0.5;
constexpr double buttonBorderAlpha = 0.2;
constexpr double iconScale = 0.5;
constexpr double durationFontSize = 13;
constexpr double titleFontSize = 16;
constexpr double progressTrackAlpha = 0.3;
constexpr double progressCornerRadius = 3;
constexpr double bottomRowPosition = 0.85; // of the bar's height
constexpr double bottomRowWidth = 0.9;     // of the bar's width
constexpr double durationAboveSlider = 12;
constexpr double durationRightInset = 2;
constexpr double buttonSpacing = 10;
constexpr double logoMaxWidth = 0.2; // of the bar's width

// The system volume view of the bar: answers volumeSlider() when the platform's volume view
// does.
class SystemVolumeView : public ui::VolumeView, public PlayerSystemVolumeView {
public:
    bool respondsToVolumeSlider() const override { return ui::VolumeView::respondsToVolumeSlider(); }
    std::shared_ptr<ui::Slider> volumeSlider() const override { return ui::VolumeView::volumeSlider(); }

protected:
    SystemVolumeView() = default;
};

// Gives null when no image has that name, so the icon view is left without an image.
std::shared_ptr<ui::Image> whiteIcon(const std::string& name)
{
    auto image = ui::Image::named(name);
    return image ? image->withWhiteTint() : nullptr;
}

// The division is done in integers before the cast, so odd sizes round down: a size of 45 gives a
// radius of 22, not 22.5.
double cornerRadiusFor(std::size_t iconSize) { return static_cast<double>(iconSize / 2); }

} // namespace

void PlayerControlView::build()
{
    ui::View::build();
    // This is set before _bind registers its observer with skipFirst false, so the first delivery
    // writes the screen's own brightness back to it.
    m_brightnessValue.set(ui::Screen::main().brightness());
    _setupUI();
    _layout();
    _bind();
}

// MARK: - Widgets

std::shared_ptr<ui::View> PlayerControlView::playButton()
{
    if (!m_playButton)
        m_playButton = _makeControlView(pauseIcon);
    return m_playButton;
}

std::shared_ptr<ui::View> PlayerControlView::audioButton()
{
    if (!m_audioButton)
        m_audioButton = _makeControlView(audioIcon);
    return m_audioButton;
}

std::shared_ptr<ui::View> PlayerControlView::captionButton()
{
    if (!m_captionButton)
        m_captionButton = _makeControlView(captionIcon);
    return m_captionButton;
}

std::shared_ptr<ui::View> PlayerControlView::fullscreenButton()
{
    if (!m_fullscreenButton)
        m_fullscreenButton = _makeControlView(fullscreenIcon);
    return m_fullscreenButton;
}

std::shared_ptr<ui::ImageView> PlayerControlView::logoView()
{
    if (!m_logoView) {
        m_logoView = ui::ImageView::make();
        m_logoView->setContentMode(ui::ContentMode::scaleAspectFit);
    }
    return m_logoView;
}

std::shared_ptr<ui::ProgressView> PlayerControlView::progressBar()
{
    if (!m_progressBar) {
        m_progressBar = ui::ProgressView::make(ui::ProgressViewStyle::bar);
        m_progressBar->setProgressTintColor(ui::Color::white());
        m_progressBar->setTrackTintColor(ui::Color::white().withAlpha(progressTrackAlpha));
        m_progressBar->layer()->setCornerRadius(progressCornerRadius);
        m_progressBar->setClipsToBounds(true);
        // The bar starts hidden. It shows the `progress` object it observes after _bind has
        // connected the two.
        m_progressBar->setHidden(true);
    }
    return m_progressBar;
}

std::shared_ptr<foundation::Progress> PlayerControlView::progress()
{
    if (!m_progress)
        m_progress = foundation::Progress::make();
    return m_progress;
}

std::shared_ptr<PlayerSlider> PlayerControlView::sliderBar()
{
    if (!m_sliderBar) {
        m_sliderBar = PlayerSlider::make();
        m_sliderBar->setTintColor(ui::Color::white());
        // Because the slider is not continuous, it reports valueChanged only when a drag ends, so
        // _seekToPlay seeks once per drag.
        m_sliderBar->setContinuous(false);
    }
    return m_sliderBar;
}

std::shared_ptr<ui::Label> PlayerControlView::durationLabel()
{
    if (!m_durationLabel) {
        m_durationLabel = ui::Label::make(std::string());
        m_durationLabel->setFont(ui::Font::systemFontOfSize(durationFontSize));
        m_durationLabel->setTextColor(ui::Color::white());
    }
    return m_durationLabel;
}

std::shared_ptr<ui::Label> PlayerControlView::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = ui::Label::make();
        m_titleLabel->setFont(ui::Font::systemFontOfSize(titleFontSize));
        m_titleLabel->setTextColor(ui::Color::white());
    }
    return m_titleLabel;
}

std::shared_ptr<foundation::DateComponentsFormatter> PlayerControlView::timeFormatter()
{
    if (!m_timeFormatter) {
        m_timeFormatter = std::make_shared<foundation::DateComponentsFormatter>();
        m_timeFormatter->setAllowedUnits(foundation::DateComponentsFormatter::hours |
                                         foundation::DateComponentsFormatter::minutes |
                                         foundation::DateComponentsFormatter::seconds);
        // Units that are zero are padded instead of dropped, so every allowed unit keeps its
        // place.
        m_timeFormatter->setZeroFormattingBehavior(foundation::DateComponentsFormatter::ZeroFormattingBehavior::pad);
    }
    return m_timeFormatter;
}

std::shared_ptr<ui::VolumeView> PlayerControlView::volumeView()
{
    if (!m_volumeView) {
        // The view is made as SystemVolumeView so that systemVolumeSlider can reach it through
        // PlayerSystemVolumeView.
        m_volumeView = ui::View::create<SystemVolumeView>();
        m_volumeView->setAlpha(volumeViewAlpha);
    }
    return m_volumeView;
}

// The icon is the button's first and only subview, and _updateIcon depends on that. The corner
// radius comes from m_iconSize at creation time, and setIconSize updates it later. The tap
// recognizers are attached in _bind.
std::shared_ptr<ui::View> PlayerControlView::_makeControlView(const std::string& icon)
{
    auto iconView = ui::ImageView::make(whiteIcon(icon));
    iconView->setContentMode(ui::ContentMode::scaleAspectFit);

    auto button = ui::View::make();
    button->setBackgroundColor(ui::Color::fromRGB(0, 0, 0, buttonAlpha));
    button->layer()->setBorderWidth(buttonBorderWidth);
    button->layer()->setBorderColor(ui::Color::fromRGB(0, 0, 0, buttonBorderAlpha));
    button->layer()->setCornerRadius(cornerRadiusFor(m_iconSize));
    button->setClipsToBounds(true);
    button->layer()->setMasksToBounds(true);
    button->setUserInteractionEnabled(true);

    button->addSubview(iconView);
    layout::make(*iconView, [&](layout::ConstraintMaker& m) {
        m.center().equalTo(*button);
        m.width().equalTo(layout::widthOf(*button)).multipliedBy(iconScale);
        m.height().equalTo(layout::heightOf(*button)).multipliedBy(iconScale);
    });
    return button;
}

// MARK: - Build steps

void PlayerControlView::_setupUI()
{
    // Each view added later draws above the ones before it, so the volume view is on top and the
    // logo at the bottom.
    addSubview(logoView());
    addSubview(playButton());
    addSubview(fullscreenButton());
    addSubview(captionButton());
    addSubview(audioButton());
    addSubview(progressBar());
    addSubview(sliderBar());
    addSubview(durationLabel());
    addSubview(titleLabel());
    addSubview(volumeView());
}

void PlayerControlView::_layout()
{
    const double insetTop = safeAreaInsets().top;
    // A safe area top of zero falls back to defaultTopInset. Any other value is used as it is.
    const double top = insetTop != 0 ? insetTop : defaultTopInset;
    const double size = static_cast<double>(m_iconSize);
    ui::View& bar = *this;
    ui::View& progress = *progressBar();
    ui::View& slider = *sliderBar();
    ui::View& duration = *durationLabel();
    ui::View& fullscreen = *fullscreenButton();
    ui::View& caption = *captionButton();

    // The progress bar anchors the bottom row. The slider lies over it at the same width, the
    // duration label sits 12 points above the slider's right end, and the title shares the label's
    // bottom.
    layout::make(progress, [&](layout::ConstraintMaker& m) {
        m.bottom().equalTo(layout::bottomOf(bar)).multipliedBy(bottomRowPosition);
        m.centerX().equalTo(layout::centerXOf(bar));
        m.width().equalTo(layout::widthOf(bar)).multipliedBy(bottomRowWidth);
    });
    layout::make(slider, [&](layout::ConstraintMaker& m) {
        m.width().equalTo(layout::widthOf(progress));
        m.center().equalTo(progress);
    });
    layout::make(duration, [&](layout::ConstraintMaker& m) {
        m.bottom().equalTo(layout::topOf(slider)).offset(-durationAboveSlider);
        m.right().equalTo(layout::rightOf(slider)).offset(-durationRightInset);
    });
    layout::make(*titleLabel(), [&](layout::ConstraintMaker& m) {
        m.left().equalTo(layout::leftOf(progress));
        m.bottom().equalTo(layout::bottomOf(duration));
    });
    // The play button is a square of m_iconSize centred in the bar.
    layout::make(*playButton(), [&](layout::ConstraintMaker& m) {
        m.center().equalTo(bar);
        m.width().height().equalTo(size);
    });
    // The top-right row starts with fullscreen. Caption sits 10 points to its left and audio 10
    // points to the left of caption, all centred on fullscreen's vertical middle. With a size of
    // 40, caption's right edge is 10 left of fullscreen's left edge.
    layout::make(fullscreen, [&](layout::ConstraintMaker& m) {
        m.width().height().equalTo(size);
        m.top().equalTo(layout::topOf(bar)).offset(top);
        m.right().equalTo(layout::rightOf(progress));
    });
    layout::make(caption, [&](layout::ConstraintMaker& m) {
        m.width().height().equalTo(size);
        m.centerY().equalTo(layout::centerYOf(fullscreen));
        m.right().equalTo(layout::leftOf(fullscreen)).offset(-buttonSpacing);
    });
    layout::make(*audioButton(), [&](layout::ConstraintMaker& m) {
        m.width().height().equalTo(size);
        m.centerY().equalTo(layout::centerYOf(fullscreen));
        m.right().equalTo(layout::leftOf(caption)).offset(-buttonSpacing);
    });
    layout::make(*volumeView(), [&](layout::ConstraintMaker& m) {
        m.top().equalTo(layout::topOf(bar));
        m.centerX().equalTo(layout::centerXOf(bar));
    });
    // The logo starts at the top-left of the button row. It is as tall as a button and at most a
    // fifth of the bar's width.
    layout::make(*logoView(), [&](layout::ConstraintMaker& m) {
        m.top().equalTo(layout::topOf(fullscreen));
        m.left().equalTo(layout::leftOf(slider));
        m.width().lessThanOrEqualTo(layout::widthOf(bar)).multipliedBy(logoMaxWidth);
        m.height().equalTo(layout::heightOf(fullscreen));
    });
}

void PlayerControlView::_bind()
{
    // addTarget takes the strong pointer. The tap and observer closures capture only weakSelf.
    auto self = sharedAs<PlayerControlView>();
    std::weak_ptr<PlayerControlView> weakSelf = self;

    // The starting volume is set before its observer exists. That observer also skips its first
    // delivery, so this value is not pushed back into the slider.
    setVolumeValue(defaultVolumeValue());

    using Tap = void (PlayerControlView::*)(ui::GestureRecognizer&);
    // Each button is paired with the member its tap calls. The call is made only while the bar is
    // still alive.
    const std::pair<std::shared_ptr<ui::View>, Tap> taps[] = {
        {playButton(), &PlayerControlView::onPlayTap},
        {fullscreenButton(), &PlayerControlView::onFullscreenTap},
        {audioButton(), &PlayerControlView::onSelectAudioTap},
        {captionButton(), &PlayerControlView::onSelectCaptionTap},
    };
    for (const auto& [button, action] : taps) {
        button->setUserInteractionEnabled(true);
        button->addGestureRecognizer(ui::TapGestureRecognizer::make([weakSelf, action](ui::GestureRecognizer& sender) {
            if (auto bar = weakSelf.lock())
                ((*bar).*action)(sender);
        }));
    }

    // From here on the bar follows the progress object.
    progressBar()->setObservedProgress(progress());

    // Slider changes seek the engine through _seekToPlay.
    sliderBar()->addTarget(self, &PlayerControlView::_seekToPlay, ui::ControlEvent::valueChanged);

    m_isFullscreen.observe(weakSelf, [](PlayerControlView& bar, bool fullscreen) {
        bar._updateIcon(*bar.fullscreenButton(), fullscreen ? fullscreenExitIcon : fullscreenIcon);
    });
    m_title.observe(weakSelf, [](PlayerControlView& bar, const std::optional<std::string>& title) {
        bar.titleLabel()->setText(title);
    });
    // This observer is the only one that skips nothing. It delivers the current value on the main
    // thread at once, and each later change sets the screen's brightness.
    m_brightnessValue.observe(
        weakSelf, [](double brightness) { ui::Screen::main().setBrightness(brightness); },
        observe::Options{.skipFirst = false, .deliverOnMain = true});
    m_volumeValue.observe(
        weakSelf, [](PlayerControlView& bar, double volume) { bar.updateVolume(volume); },
        observe::Options{.skipFirst = true, .deliverOnMain = true});
    // A new logo URL goes to the image loader, which fills the logo view.
    m_logo.observe(weakSelf, [](PlayerControlView& bar, const std::optional<std::string>& logo) {
        imageloader::setImage(bar.logoView(), logo);
    });
}

// MARK: - Operations

void PlayerControlView::setIconSize(std::size_t iconSize)
{
    DISPATCH_ASSERT_MAIN();
    m_iconSize = iconSize;
    const double radius = cornerRadiusFor(iconSize);
    // Buttons made after this call take the new size from m_iconSize. The ones already made get
    // their radius here, and the layout is run again.
    for (const auto& button : {playButton(), fullscreenButton(), captionButton(), audioButton()})
        button->layer()->setCornerRadius(radius);
    _layout();
}

void PlayerControlView::showControls()
{
    DISPATCH_ASSERT_MAIN();
    std::weak_ptr<PlayerControlView> weakSelf = sharedAs<PlayerControlView>();
    // Each show or hide increments the counter. A fade's end acts only if no later show or hide
    // has started. For example, a hide holding 3 followed by a show (4) before the hide's
    // animation ends: the hide's completion sees 4 and leaves the view visible.
    const std::uint64_t fade = ++m_fade;
    // The view is unhidden before the fade in, so the alpha animation is visible.
    setHidden(false);
    ui::View::animate(
        fadeDuration, [this] { setAlpha(1); },
        [weakSelf, fade](bool) {
            if (auto bar = weakSelf.lock(); bar && bar->m_fade == fade)
                bar->setHidden(false);
        });
    m_isControlsVisible = true;
}

void PlayerControlView::hideControls()
{
    DISPATCH_ASSERT_MAIN();
    std::weak_ptr<PlayerControlView> weakSelf = sharedAs<PlayerControlView>();
    const std::uint64_t fade = ++m_fade;
    ui::View::animate(
        fadeDuration, [this] { setAlpha(0); },
        // A later show or hide has taken over: this fade's end changes nothing.
        [weakSelf, fade](bool) {
            if (auto bar = weakSelf.lock(); bar && bar->m_fade == fade)
                bar->setHidden(true);
        });
    m_isControlsVisible = false;
}

// Only the icon changes, and the engine is not called.
void PlayerControlView::updatePlayState(bool playing) { _changePlayButtonIcon(playing); }

void PlayerControlView::_changePlayButtonIcon(bool playing)
{
    _updateIcon(*playButton(), playing ? pauseIcon : playIcon);
}

void PlayerControlView::_updateIcon(ui::View& view, const std::string& icon)
{
    DISPATCH_ASSERT_MAIN();
    // A view without subviews keeps its look. The icon is expected as the first subview, as
    // _makeControlView builds it.
    if (view.subviews().empty())
        return;
    if (auto iconView = std::dynamic_pointer_cast<ui::ImageView>(view.subviews().front()))
        iconView->setImage(whiteIcon(icon));
}

void PlayerControlView::onPlayTap(ui::GestureRecognizer&)
{
    DISPATCH_ASSERT_MAIN();
    if (m_player && m_player->isAtEnd()) {
        // mpv keeps the ended file open and pauses it again at once after a resume: the file
        // plays again from its start (the seek first, so that mpv leaves the end before it
        // resumes).
        _changePlayButtonIcon(true);
        m_player->seek(0);
        m_player->resume();
        return;
    }
    // The icon shows the state after the tap. While playing, the tap sets the play icon and calls
    // pause(); otherwise it sets the pause icon and calls resume(). Without a player the icon
    // still changes, but nothing is called.
    const bool playing = m_player && m_player->isPlaying();
    _changePlayButtonIcon(!playing);
    if (!m_player)
        return;
    if (playing)
        m_player->pause();
    else
        m_player->resume();
}

void PlayerControlView::_seekToPlay(ui::Control& sender)
{
    DISPATCH_ASSERT_MAIN();
    // Only a slider sender with a player present leads to a seek.
    auto* slider = dynamic_cast<ui::Slider*>(&sender);
    if (!slider || !m_player)
        return;
    // Whole seconds toward zero; a value below zero (a slider with a negative minimum) is the
    // start, one beyond the counter's range its end.
    m_player->seek(foundation::saturatingCast<std::uint64_t>(static_cast<double>(slider->value())));
}

void PlayerControlView::onFullscreenTap(ui::GestureRecognizer& sender)
{
    // When the parent is not a Parent, the tap does nothing. The audio and caption taps below
    // behave the same way.
    if (auto parent = std::dynamic_pointer_cast<Parent>(parentView()))
        parent->onFullscreenTap(sender);
}

void PlayerControlView::onSelectAudioTap(ui::GestureRecognizer& sender)
{
    if (auto parent = std::dynamic_pointer_cast<Parent>(parentView()))
        parent->onSelectAudioTap(sender);
}

void PlayerControlView::onSelectCaptionTap(ui::GestureRecognizer& sender)
{
    if (auto parent = std::dynamic_pointer_cast<Parent>(parentView()))
        parent->onSelectCaptionTap(sender);
}

// MARK: - Volume

std::shared_ptr<ui::Slider> PlayerControlView::systemVolumeSlider()
{
    auto view = volumeView();
    // A volume view that offers a slider through PlayerSystemVolumeView is asked first. Otherwise
    // its first subview is used when it is a slider, and null is returned when it is not.
    if (auto* system = dynamic_cast<PlayerSystemVolumeView*>(view.get()); system && system->respondsToVolumeSlider())
        return system->volumeSlider();
    if (view->subviews().empty())
        return nullptr;
    return std::dynamic_pointer_cast<ui::Slider>(view->subviews().front());
}

void PlayerControlView::updateVolume(double volume)
{
    DISPATCH_ASSERT_MAIN();
    // Without a slider the new volume is dropped.
    if (auto slider = systemVolumeSlider())
        slider->setValue(static_cast<float>(volume), false);
}

double PlayerControlView::defaultVolumeValue()
{
    DISPATCH_ASSERT_MAIN();
    auto view = volumeView();
    // This reads the first subview's slider only, not the PlayerSystemVolumeView path, and falls
    // back to the audio session's output volume.
    if (!view->subviews().empty())
        if (auto slider = std::dynamic_pointer_cast<ui::Slider>(view->subviews().front()))
            return static_cast<double>(slider->value());
    return static_cast<double>(ui::AudioSession::shared().outputVolume());
}
