/*
 * Runs the player view: it builds three stacked layers (content, control bar and gesture layer),
 * wires itself as the engine's and the gesture layer's delegate, and turns engine reports into
 * control updates and script payloads. Play events arrive on the engine's thread. Each is stamped
 * with m_loadGeneration and replayed on the main queue, where _handlePlayEvent updates the bar
 * only for events of the latest url. loadVideo moves that count, resets the bar and schedules the
 * subtitle files, and _scheduleSubtitles folds any number of requests into one main-queue send.
 * Pans are classed by where they start and which way they move, and the fullscreen toggle moves
 * the layers into a presented PlayerViewController and back.
 */
#include "Player/Views/PlayerView.h"

#include "Platform/Dispatch/Queue.h"
#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/DateComponentsFormatter.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/Saturating.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/Device.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Views/PanGestureRecognizer.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Widgets/ActivityIndicatorView.h"
#include "Platform/UI/Widgets/Label.h"
#include "Platform/UI/Widgets/Slider.h"
#include "Player/PlayerViewModel.h"
#include "Player/Views/PlayerContentView.h"
#include "Player/Views/PlayerEventView.h"
#include "Player/Views/PlayerMediaSelectItemModel.h"
#include "Player/Views/PlayerMediaSelectView.h"
#include "Player/Views/PlayerNumberValueView.h"
#include "Player/Views/PlayerSlider.h"
#include "Player/Views/PlayerViewController.h"

#include <cmath>
#include <utility>
#include <vector>

std::shared_ptr<ui::ViewController> firstAvailableUIViewController(const ui::View& view)
{
    // The walk starts at the view's next responder, so the view itself is never returned. It goes
    // on until the chain ends.
    for (auto responder = view.nextResponder(); responder; responder = responder->nextResponder())
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(responder))
            return controller;
    return nullptr;
}

namespace {

// A new slider's maximum, which the bar shows again for a new url.
constexpr float newSliderMaximum = 1;

// Keeps the screen awake while a player knows its duration; the screen helper's work.
void setKeepScreenOn(bool on)
{
    DISPATCH_ASSERT_MAIN();
    // Disabling the idle timer is what keeps the screen on; clean turns it off again.
    ui::Application::shared().setIdleTimerDisabled(on);
}

} // namespace

std::shared_ptr<PlayerView> PlayerView::make(std::shared_ptr<VideoPlayer> player)
{
    // The engine's loop holds the view while it reports and may let go of it last: create
    // destroys it on the main thread all the same.
    return View::create<PlayerView>(std::move(player));
}

PlayerView::~PlayerView()
{
    DISPATCH_ASSERT_MAIN();
    // The destructor stops and quits an existing engine and lets the screen sleep again, the same
    // clean that invalidate runs.
    clean();
}

void PlayerView::build()
{
    View::build();
    _setupUI();
    // The layers must already be subviews before _layout ties their edges to this view.
    _layout();
    _bind();
}

std::shared_ptr<VideoPlayer> PlayerView::player()
{
    // When no engine was given to make, the content view's view model becomes the engine and is
    // kept, so every later call returns that same object.
    if (!m_player)
        m_player = contentView()->viewModel();
    return m_player;
}

void PlayerView::setIconSize(std::size_t iconSize)
{
    m_iconSize = iconSize;
    // The size goes to the bar at once, and the call creates the bar if it does not exist yet.
    controlView()->setIconSize(iconSize);
}

void PlayerView::setSubtitleFontName(std::optional<std::string> name)
{
    m_subtitleFontName = std::move(name);
    // This goes through player(), so setting a font before build still fetches the content view's
    // engine.
    player()->setSubtitleFont(m_subtitleFontName);
}

std::shared_ptr<PlayerContentView> PlayerView::contentView()
{
    if (!m_contentView) {
        m_contentView = PlayerContentView::make();
        m_contentView->setBackgroundColor(ui::Color::black());
    }
    return m_contentView;
}

std::shared_ptr<PlayerControlView> PlayerView::controlView()
{
    if (!m_controlView)
        m_controlView = PlayerControlView::make();
    return m_controlView;
}

std::shared_ptr<PlayerEventView> PlayerView::eventsView()
{
    if (!m_eventsView) {
        m_eventsView = PlayerEventView::make();
        auto bar = controlView();
        // The bar's buttons and slider are handed to the gesture layer as views to ignore. Calling
        // controlView() here creates the bar first when needed.
        m_eventsView->setIgnoreViews({bar->playButton(), bar->fullscreenButton(), bar->captionButton(),
                                      bar->audioButton(), bar->sliderBar()});
    }
    return m_eventsView;
}

void PlayerView::_setupUI()
{
    addSubview(contentView());
    addSubview(controlView());
    addSubview(eventsView());
}

void PlayerView::_layout()
{
    layout::make(*contentView(), [this](layout::ConstraintMaker& m) { m.edges().equalTo(*this); });
    layout::make(*controlView(), [this](layout::ConstraintMaker& m) { m.edges().equalTo(*this); });
    // The gesture layer is pinned flush on all four sides here. The fullscreen controller insets
    // its top and bottom instead.
    layout::make(*eventsView(), [this](layout::ConstraintMaker& m) {
        m.left().equalTo(layout::leftOf(*this));
        m.right().equalTo(layout::rightOf(*this));
        m.top().equalTo(layout::topOf(*this));
        m.bottom().equalTo(layout::bottomOf(*this));
    });
}

void PlayerView::_bind()
{
    auto self = sharedAs<PlayerView>();
    // Both delegates are given as weak_ptr, so neither the engine nor the gesture layer keeps this
    // view alive.
    player()->setDelegate(std::weak_ptr<VideoPlayerDelegate>(self));
    eventsView()->setEventDelegate(std::weak_ptr<PlayerEventDelegate>(self));
    eventsView()->indicator()->startAnimating();
    auto bar = controlView();
    // The bar starts fully transparent, with its controls marked hidden, until a tap shows them.
    bar->setAlpha(0);
    bar->setIsControlsVisible(false);
    bar->setPlayer(player());
    bar->setParentView(weakView());

    std::weak_ptr<PlayerView> weakSelf = self;
    // Each observer gets the view back through weakSelf, so observing does not keep the view
    // alive. An unset option is sent as an empty dictionary.
    m_option.observe(weakSelf, [](PlayerView& view, const auto&) {
        view.player()->setOption(view.option().value_or(foundation::Dictionary()));
    });
    m_title.observe(weakSelf, [](PlayerView& view, const auto&) { view.controlView()->titleLabel()->setText(view.title()); });
    // An unset list clears the subtitle files and schedules no send. A set list replaces all the
    // files, skipping null entries and subtitle entries without a url. Logo and backdrop are
    // applied as they are met, so with two logos the last one stays.
    m_sources.observe(weakSelf, [](PlayerView& view, const auto&) {
        const auto sources = view.sources();
        std::vector<std::string> subtitles;
        if (!sources) {
            view.m_subtitleURLs.clear();
            return;
        }
        for (const auto& item : *sources) {
            if (!item)
                continue;
            const PlayerSourceModel& entry = *item;
            switch (entry.type()) {
            case PlayerSourceTypeLogo:
                view.controlView()->setLogo(entry.url());
                break;
            case PlayerSourceTypeBackdrop:
                view.contentView()->setBackdrop(entry.url());
                break;
            case PlayerSourceTypeSubtitle:
                if (entry.url())
                    subtitles.push_back(*entry.url());
                break;
            default:
                break;
            }
        }
        // For example, the entries [logo, subtitle a, backdrop, subtitle b] leave m_subtitleURLs
        // as [a, b], in that order.
        view.m_subtitleURLs = std::move(subtitles);
        view._scheduleSubtitles();
    });
}

void PlayerView::loadVideo(const std::optional<std::string>& url)
{
    DISPATCH_ASSERT_MAIN();
    auto engine = player();
    // The engine's load waits for a report of the earlier file that is under way, and reports
    // none after it: what was stamped before the count moves is the earlier file's.
    engine->loadVideo(url);
    // An unset url still reaches the engine's load and play, but it moves no count and resets
    // nothing on the bar.
    if (url)
        ++m_loadGeneration;
    engine->play();
    if (!url)
        return;
    // Nothing of the earlier file stays on the bar until the new one reports, also when it
    // never does (a url that fails): the bar shows what a new player shows.
    auto bar = controlView();
    bar->durationLabel()->setText(std::string());
    // A total of 0 and a value of 0 over newSliderMaximum match a freshly made bar. Null ranges
    // with a length of 0 empty the seekable bands.
    bar->progress()->setTotalUnitCount(0);
    bar->progress()->setCompletedUnitCount(0);
    auto slider = bar->sliderBar();
    slider->setValue(0);
    slider->setMaximumValue(newSliderMaximum);
    slider->setSeekableRanges(nullptr, 0);
    // Its rows are the earlier file's tracks.
    eventsView()->selectView()->dismiss();
    // This is scheduled even when sources did not change, so the current subtitle files go to the
    // new file.
    _scheduleSubtitles();
}

void PlayerView::_scheduleSubtitles()
{
    // "source" and "url" of one update come in the script's key order: whichever is first,
    // the files go once, after both, to the file that is loading by then.
    if (m_subtitlesScheduled)
        return;
    // The flag turns every further call before the queued block runs into a no-op.
    m_subtitlesScheduled = true;
    // The view is held weakly, so a view released before the block runs sends nothing.
    dispatch::mainQueue().async([weak = std::weak_ptr<PlayerView>(sharedAs<PlayerView>())] {
        if (auto view = weak.lock())
            view->_sendSubtitles();
    });
}

void PlayerView::_sendSubtitles()
{
    DISPATCH_ASSERT_MAIN();
    // The flag is cleared before sending, so any url or source set afterwards schedules a fresh
    // send.
    m_subtitlesScheduled = false;
    // An empty list sends nothing to the engine.
    if (!m_subtitleURLs.empty())
        player()->loadSubtitles(m_subtitleURLs);
}

void PlayerView::onPlayEvent(PlayerEventType code, const foundation::Dictionary& data)
{
    // Each item holds the view until it has run; the main queue keeps the engine's order.
    const std::uint64_t generation = m_loadGeneration.load();
    // code, data and the stamp are captured by value, so the block does not depend on the engine's
    // reference outliving this call.
    dispatch::mainQueue().async([self = sharedAs<PlayerView>(), code, data, generation] {
        if (self)
            self->_handlePlayEvent(code, data, generation == self->m_loadGeneration.load());
    });
}

namespace {

double number(const foundation::Dictionary& data, const char* key)
{
    // A missing key, a non-number value and non-object data all read as 0. Callers therefore
    // cannot tell an absent "time" from a time of 0, which is what has() is for.
    if (!data.is_object())
        return 0;
    auto it = data.find(key);
    return it != data.end() && it->is_number() ? it->get<double>() : 0;
}

bool has(const foundation::Dictionary& data, const char* key)
{
    // This is true only for an object whose key holds a number; a string such as "5" counts as
    // absent.
    return data.is_object() && data.contains(key) && data[key].is_number();
}

} // namespace

void PlayerView::onPlayEventImpl(std::uint64_t code, const foundation::Dictionary& data)
{
    // The event is treated as belonging to the latest url, with no generation check.
    _handlePlayEvent(code, data, true);
}

void PlayerView::_handlePlayEvent(std::uint64_t code, const foundation::Dictionary& data, bool current)
{
    DISPATCH_ASSERT_MAIN();
    // Every payload carries "type". Only progress adds "duration" and "position"; other events
    // send the type alone.
    foundation::Dictionary payload = foundation::Dictionary::object();
    payload["type"] = code;
    switch (code) {
    case PlayerEventTypeProgress: {
        const std::uint64_t d = player()->duration();
        const double t = number(data, "time");
        payload["duration"] = d;
        // A numeric "time" is copied as it is; anything else becomes a position of 0.
        if (has(data, "time"))
            payload["position"] = data["time"];
        else
            payload["position"] = 0;
        // Stale progress still reaches the script below, but it stops here, before touching the
        // bar.
        if (!current)
            break;
        // The spinner stops only once both the duration and the time are positive, so a first
        // report at time 0 keeps it running.
        if (static_cast<float>(d) > 0 && static_cast<float>(t) > 0)
            eventsView()->indicator()->stopAnimating();
        auto bar = controlView();
        if (m_showsEndOfFile && player()->isPlaying()) {
            // A new file plays after the end of the last one.
            m_showsEndOfFile = false;
            bar->updatePlayState(true);
        }
        // Values beyond the int32 range saturate at its limits instead of wrapping.
        const auto duration32 = foundation::saturatingCast<std::int32_t>(static_cast<double>(d));
        const auto time32 = foundation::saturatingCast<std::int32_t>(t);
        bar->progress()->setTotalUnitCount(duration32);
        bar->progress()->setCompletedUnitCount(time32);
        auto slider = bar->sliderBar();
        // In any slider state other than normal, for example while it is being dragged, the
        // engine's position is not pushed into it, so the thumb does not jump under the finger.
        if (slider->state() == ui::ControlState::normal) {
            // Progress comes with every video frame; the bar changes once a second.
            if (slider->maximumValue() != static_cast<float>(duration32))
                slider->setMaximumValue(static_cast<float>(duration32));
            if (slider->value() != static_cast<float>(time32))
                slider->setValue(static_cast<float>(time32), true);
        }
        auto formatter = bar->timeFormatter();
        // A negative time saturates to 0 before it is formatted.
        const auto position = formatter->stringFromTimeInterval(foundation::saturatingCast<std::uint32_t>(t));
        const auto total = formatter->stringFromTimeInterval(foundation::saturatingCast<std::uint32_t>(static_cast<double>(d)));
        // A formatter that returns no string shows "(null)" in its place.
        std::string text = position.value_or("(null)") + " / " + total.value_or("(null)");
        // The label is set only when the text differs, so the same string is not set again on
        // every frame.
        if (bar->durationLabel()->text() != text)
            bar->durationLabel()->setText(std::move(text));
        break;
    }
    case PlayerEventTypeBuffering: {
        // A non-zero "state" means buffering. A missing state reads as 0 and stops the spinner.
        // This case runs for stale events too.
        const bool buffering = number(data, "state") != 0;
        if (buffering)
            eventsView()->indicator()->startAnimating();
        else
            eventsView()->indicator()->stopAnimating();
        break;
    }
    case PlayerEventTypeDuration:
        // Once any file reports a duration, the screen stays on until clean; end of file does not
        // turn it off.
        setKeepScreenOn(true);
        break;
    case PlayerEventTypeEndOfFile: {
        if (!current)
            break;
        // Playing holds only when "state" is present and exactly 0, so a missing state counts as
        // stopped. For example, state 1 sets m_showsEndOfFile and passes false to updatePlayState,
        // and the next progress while the engine plays clears it again.
        const bool playing = has(data, "state") && number(data, "state") == 0;
        m_showsEndOfFile = !playing;
        controlView()->updatePlayState(playing);
        break;
    }
    case PlayerEventTypeSeekableRanges: {
        auto engine = player();
        // Ranges and duration are both read from the engine at the moment this event is handled,
        // not taken from the event's data.
        controlView()->sliderBar()->setSeekableRanges(engine->seekableRanges(), static_cast<double>(engine->duration()));
        break;
    }
    default: // pause and unknown codes change no control
        break;
    }
    // The payload is sent after the controls change, for current and stale events alike, and
    // skipped when the script set no callback.
    if (m_onPlayStateChange)
        m_onPlayStateChange(payload);
}

void PlayerView::clean()
{
    // Only an engine that already exists is stopped, because clean never creates one through
    // player().
    if (m_player) {
        m_player->stop();
        m_player->quit();
    }
    // The screen is let sleep again even when there is no engine.
    setKeepScreenOn(false);
}

void PlayerView::invalidate()
{
    DISPATCH_ASSERT_MAIN();
    // Fullscreen is left first and without animation, so the layers are back under this view
    // before it leaves its superview.
    _exitFullscreen(false);
    clean();
    removeFromSuperview();
}

void PlayerView::didMoveToSuperview()
{
    View::didMoveToSuperview();
    // A view its host takes off screen must not leave a presented controller holding its layers.
    if (!superview())
        _exitFullscreen(false);
}

void PlayerView::_exitFullscreen(bool animated)
{
    DISPATCH_ASSERT_MAIN();
    // This returns at once when the view is not fullscreen, so running it from both
    // didMoveToSuperview and invalidate does nothing the second time.
    if (!m_isFullscreen)
        return;
    m_isFullscreen = false;
    // The stored weak reference is cleared and locked in one step. The layers come back even when
    // the controller is already gone.
    auto controller = std::exchange(m_fullscreenController, {}).lock();
    eventsView()->removeFromSuperview();
    controlView()->removeFromSuperview();
    contentView()->removeFromSuperview();
    // The layers are added back in the same bottom-to-top order and constrained to this view
    // again, in place of the controller's root.
    _setupUI();
    _layout();
    controlView()->setIsFullscreen(false);
    if (!controller)
        return;
    // The controller keeps nothing of the player once it has gone.
    controller->setContentView(nullptr);
    controller->setControlView(nullptr);
    controller->setEventsView(nullptr);
    // The controller is dismissed only while it is still presented.
    if (controller->presentingViewController())
        controller->dismissViewController(animated);
}

// Interaction.

double PlayerView::velocityFactor() const
{
    // Pads use the smaller factor. A velocity of 7000 points per second gives 0.1 on a pad and
    // 0.35 on a phone.
    return ui::Device::current().userInterfaceIdiom() == ui::UserInterfaceIdiom::pad ? padVelocityFactor
                                                                                    : phoneVelocityFactor;
}

PlayerGestureType PlayerView::gestureType(ui::GestureRecognizer& recognizer)
{
    if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer)) {
        auto layer = eventsView();
        const double x = pan->locationInView(layer.get()).x;
        const ui::Point v = pan->velocityInView(layer.get());
        const double w = layer->frame().size.width;
        // Ties, where the y and x speeds are equal (a still finger included), count as horizontal.
        const bool vertical = std::fabs(v.y) > std::fabs(v.x);
        const double low = w / 3;
        const double high = (w + w) / 3;
        // For example, with a width of 300: a vertical pan at x 50 is brightness, and one at x 250
        // is volume. A horizontal pan at x 150 is seek. A vertical pan at x 150, or a horizontal
        // one at x 50, is none.
        if (vertical && x < low)
            return PlayerGestureTypeBrightness;
        if (vertical && x > high)
            return PlayerGestureTypeVolume;
        if (!vertical && x >= low && x <= high)
            return PlayerGestureTypeSeek;
        return PlayerGestureTypeNone;
    }
    if (dynamic_cast<ui::TapGestureRecognizer*>(&recognizer))
        return PlayerGestureTypeTap;
    return PlayerGestureTypeNone;
}

double PlayerView::deltaXForGesture(ui::GestureRecognizer& recognizer)
{
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    // The result is the pan's current speed scaled by velocityFactor, not the distance moved. Any
    // other recognizer gives 0.
    return pan ? pan->velocityInView(eventsView().get()).x * velocityFactor() : 0;
}

double PlayerView::deltaYForGesture(ui::GestureRecognizer& recognizer)
{
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    return pan ? pan->velocityInView(eventsView().get()).y * velocityFactor() : 0;
}

void PlayerView::playerGestureEvent(ui::GestureRecognizer& recognizer, ui::Point)
{
    DISPATCH_ASSERT_MAIN();
    using State = ui::GestureRecognizerState;
    const State state = recognizer.state();
    auto layer = eventsView();
    auto hideIndicators = [&] {
        layer->showVolumeIndicator(false);
        layer->showBrightnessIndicator(false);
    };
    // The class is worked out again on every callback, so one pan can move between classes as the
    // finger moves.
    switch (gestureType(recognizer)) {
    case PlayerGestureTypeTap:
        if (controlView()->isControlsVisible())
            controlView()->hideControls();
        else
            controlView()->showControls();
        break;
    case PlayerGestureTypeSeek:
        // Only the end of a horizontal pan seeks, once, by jumpStep, in the direction of the final
        // x velocity. A velocity of zero goes backward.
        if (state == State::ended) {
            const double dx = deltaXForGesture(recognizer);
            adjustPorgressWithDirection(dx > 0 ? PlayerSeekDirectionForward : PlayerSeekDirectionBackward);
            hideIndicators();
        }
        // The seek case falls through, so a seek, like an unclassed gesture, also hides any number
        // indicator still showing.
        [[fallthrough]];
    case PlayerGestureTypeNone:
        if (layer->isNumberValueViewPresent())
            hideIndicators();
        break;
    case PlayerGestureTypeVolume:
        // The delta is negated because screen y grows downward: an upward pan raises the level. On
        // a phone, a y velocity of -2000 gives +0.1.
        if (state == State::changed || state == State::ended)
            adjustVolumeWithDelta(-deltaYForGesture(recognizer));
        // The indicator shows on began and hides on ended; a cancelled pan leaves it up until a
        // later gesture hides it.
        if (state == State::began)
            layer->showVolumeIndicator(true);
        else if (state == State::ended)
            layer->showVolumeIndicator(false);
        break;
    case PlayerGestureTypeBrightness:
        // This uses the same sign and indicator rules as volume, applied to the brightness level.
        if (state == State::changed || state == State::ended)
            adjustBrightnessWithDelta(-deltaYForGesture(recognizer));
        if (state == State::began)
            layer->showBrightnessIndicator(true);
        else if (state == State::ended)
            layer->showBrightnessIndicator(false);
        break;
    }
}

void PlayerView::adjustPorgressWithDirection(PlayerSeekDirection direction)
{
    // Any value other than backward, forward included, jumps forward by jumpStep.
    if (direction == PlayerSeekDirectionBackward)
        player()->jumpBackward(jumpStep);
    else
        player()->jumpForward(jumpStep);
}

namespace {

double clampLevel(double level)
{
    // A level is kept within [0, 1]; for example, 0.95 plus 0.1 gives 1.
    if (level < 0)
        level = 0;
    if (level > 1)
        level = 1;
    return level;
}

} // namespace

void PlayerView::adjustVolumeWithDelta(double delta)
{
    // The bar's current level is read, the delta added and the sum clamped. It is then written
    // back and shown as a percent, so 0.42 shows as 42.
    const double level = clampLevel(controlView()->volumeValue() + delta);
    controlView()->setVolumeValue(level);
    eventsView()->numberValueView()->setProgress(foundation::saturatingCast<std::size_t>(level * 100));
}

void PlayerView::adjustBrightnessWithDelta(double delta)
{
    const double level = clampLevel(controlView()->brightnessValue() + delta);
    controlView()->setBrightnessValue(level);
    eventsView()->numberValueView()->setProgress(foundation::saturatingCast<std::size_t>(level * 100));
}

void PlayerView::onFullscreenTap(ui::GestureRecognizer&)
{
    DISPATCH_ASSERT_MAIN();
    // Leaving fullscreen is animated here, unlike on the invalidate and superview paths.
    // keepaspect runs after the toggle in both directions.
    if (m_isFullscreen) {
        _exitFullscreen(true);
        player()->keepaspect();
        return;
    }
    auto parent = superview();
    // The host is looked up from the superview, since this view stays where it is and only its
    // layers move.
    auto host = parent ? firstAvailableUIViewController(*parent) : nullptr;
    if (!host)
        return; // nothing to present from: the layers stay where they are
    // The layers leave this view before the controller adds them to its own root.
    eventsView()->removeFromSuperview();
    controlView()->removeFromSuperview();
    contentView()->removeFromSuperview();
    auto controller = PlayerViewController::make();
    controller->setModalPresentationStyle(ui::ModalPresentationStyle::fullScreen);
    controller->setContentView(contentView());
    controller->setControlView(controlView());
    controller->setEventsView(eventsView());
    controller->layoutPlayerView();
    m_isFullscreen = true;
    // The controller is held weakly, so the view does not own it. _exitFullscreen still takes the
    // layers back when the lock fails.
    m_fullscreenController = controller;
    controlView()->setIsFullscreen(true);
    host->presentViewController(controller, true);
    player()->keepaspect();
}

PlayerMediaSelectView::SelectCallback PlayerView::_trackCallback(void (VideoPlayer::*use)(const std::string&))
{
    std::weak_ptr<PlayerView> weakView = sharedAs<PlayerView>();
    // use is a member function pointer, so the one builder serves both useAudio and useSubtitle.
    // The generation captured here is the one current when the picker is filled.
    return [weakView, use, generation = m_loadGeneration.load()](const std::shared_ptr<PlayerMediaSelectItemModel>& row) {
        auto view = weakView.lock();
        // A track id of an earlier file means another track, or none, in the new one.
        if (!view || !row || !row->track() || generation != view->m_loadGeneration.load())
            return;
        (view->player().get()->*use)(row->track()->ID());
    };
}

void PlayerView::onSelectAudioTap(ui::GestureRecognizer&)
{
    DISPATCH_ASSERT_MAIN();
    controlView()->hideControls();
    // The picker's callback is replaced before it is shown, so a choice goes to this track kind
    // and this fill's generation.
    eventsView()->selectView()->setOnSelectCallback(_trackCallback(&VideoPlayer::useAudio));
    auto engine = player();
    auto tracks = engine->audios();
    auto current = engine->currentAudioID();
    eventsView()->showMediaSelectView(tracks, current);
}

void PlayerView::onSelectCaptionTap(ui::GestureRecognizer&)
{
    DISPATCH_ASSERT_MAIN();
    controlView()->hideControls();
    // This mirrors the audio picker, but for subtitle tracks and useSubtitle.
    eventsView()->selectView()->setOnSelectCallback(_trackCallback(&VideoPlayer::useSubtitle));
    auto engine = player();
    auto tracks = engine->subtitles();
    auto current = engine->currentSubtitleID();
    eventsView()->showMediaSelectView(tracks, current);
}
