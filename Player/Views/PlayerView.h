#pragma once

#include "Platform/Foundation/Value.h"
#include "Platform/Host/Invalidating.h"
#include "Platform/Observe/Property.h"
#include "Platform/UI/Views/View.h"
#include "Player/VideoPlayer.h"
#include "Player/VideoPlayerDelegate.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerEventDelegate.h"
#include "Player/Views/PlayerSourceModel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PlayerContentView;
class PlayerEventView;
class PlayerMediaSelectItemModel;
class PlayerViewController;
namespace ui {
class ViewController;
}

// Gesture classes of the gesture layer's events.
enum PlayerGestureType : unsigned long {
    PlayerGestureTypeNone = 0,
    PlayerGestureTypeTap = 1,
    PlayerGestureTypeSeek = 2,
    PlayerGestureTypeVolume = 3,
    PlayerGestureTypeBrightness = 4,
};

enum PlayerSeekDirection : unsigned long {
    PlayerSeekDirectionForward = 1,
    PlayerSeekDirectionBackward = 2,
};

// The nearest view controller up the responder chain from the view's next responder, or none.
std::shared_ptr<ui::ViewController> firstAvailableUIViewController(const ui::View& view);

// The view behind the script component "PlayerView": one engine and three stacked layers,
// bottom to top the content view (video, backdrop), the control bar and the gesture layer. It
// is the engine's delegate (play events hop to the main queue in report order, update the
// controls and go on to `onPlayStateChange`), the gesture layer's event delegate and the
// control bar's parent. The fullscreen toggle moves the layers into a PlayerViewController and
// back; the view itself stays where it is, and leaving its superview or being invalidated
// takes the layers back and dismisses the controller. The subtitle files that "source" names
// belong to the view: each file it loads gets them once that file has loaded. Main thread
// only, but for onPlayEvent; whichever thread lets go of the last reference, the view is
// destroyed on the main thread.
class PlayerView : public ui::View,
                   public VideoPlayerDelegate,
                   public PlayerEventDelegate,
                   public PlayerControlView::Parent,
                   public host::Invalidating {
public:
    using PlayStateCallback = std::function<void(const foundation::Dictionary&)>;

    static constexpr std::int64_t jumpStep = 10;
    static constexpr double phoneVelocityFactor = 1.0 / 20000;
    static constexpr double padVelocityFactor = 1.0 / 70000;

    // Creates the engine (on the content view's render layer).
    static std::shared_ptr<PlayerView> make() { return make(nullptr); }
    // With an engine of the caller's in place of the content view's.
    static std::shared_ptr<PlayerView> make(std::shared_ptr<VideoPlayer> player);
    ~PlayerView() override;

    bool isFullscreen() const { return m_isFullscreen; }
    // Lazy: the content view's engine unless one was given.
    std::shared_ptr<VideoPlayer> player();
    void setPlayer(std::shared_ptr<VideoPlayer> player) { m_player = std::move(player); }

    // Loads `url` into the engine and asks it to play; the new file starts with no duration
    // and no cached ranges, and gets the view's subtitle files once it has loaded. The bar shows
    // no time of the earlier file from then on (its label, slider and progress are as on a new
    // player until the new file reports), and an open track picker closes. An unset url loads
    // nothing and changes nothing.
    void loadVideo(const std::optional<std::string>& url);
    // The subtitle files of the latest "source", in order.
    const std::vector<std::string>& subtitleURLs() const { return m_subtitleURLs; }

    // Observed: logo, backdrop and subtitle files.
    std::optional<PlayerSourceModel::List> sources() const { return m_sources.get(); }
    void setSources(std::optional<PlayerSourceModel::List> sources) { m_sources.set(std::move(sources)); }
    // Observed: shown in the control bar.
    std::optional<std::string> title() const { return m_title.get(); }
    void setTitle(std::optional<std::string> title) { m_title.set(std::move(title)); }
    // Observed: handed to the engine's setOption.
    std::optional<foundation::Dictionary> option() const { return m_option.get(); }
    void setOption(std::optional<foundation::Dictionary> option) { m_option.set(std::move(option)); }
    // Stored; also handed to the control bar, which sizes its buttons by it.
    std::size_t iconSize() const { return m_iconSize; }
    void setIconSize(std::size_t iconSize);
    const std::optional<std::string>& subtitleFontName() const { return m_subtitleFontName; }
    // Passed to the engine on every set.
    void setSubtitleFontName(std::optional<std::string> name);
    // Held weakly, never called.
    std::shared_ptr<void> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<void> delegate) { m_delegate = std::move(delegate); }

    std::shared_ptr<PlayerContentView> contentView();
    std::shared_ptr<PlayerControlView> controlView();
    std::shared_ptr<PlayerEventView> eventsView();

    // The script's direct-event sender; may be unset.
    const PlayStateCallback& onPlayStateChange() const { return m_onPlayStateChange; }
    void setOnPlayStateChange(PlayStateCallback callback) { m_onPlayStateChange = std::move(callback); }

    // Engine thread: queues onPlayEventImpl on the main queue and returns. Progress and end of
    // file reported before the latest url are the earlier file's: they still reach the script
    // but change nothing on the bar.
    void onPlayEvent(PlayerEventType code, const foundation::Dictionary& data) override;
    // Main thread: updates the controls, then sends the script payload.
    void onPlayEventImpl(std::uint64_t code, const foundation::Dictionary& data);

    // stop, quit, keepScreenOff.
    void clean();
    // The host's removal hook: leave fullscreen, clean, then leave the superview.
    void invalidate() override;
    // Leaving the superview while fullscreen leaves fullscreen too.
    void didMoveToSuperview() override;

    // Interaction.
    void playerGestureEvent(ui::GestureRecognizer& recognizer, ui::Point location) override;
    PlayerGestureType gestureType(ui::GestureRecognizer& recognizer);
    double deltaXForGesture(ui::GestureRecognizer& recognizer);
    double deltaYForGesture(ui::GestureRecognizer& recognizer);
    void adjustPorgressWithDirection(PlayerSeekDirection direction);
    void adjustVolumeWithDelta(double delta);
    void adjustBrightnessWithDelta(double delta);
    void onFullscreenTap(ui::GestureRecognizer& sender) override;
    void onSelectAudioTap(ui::GestureRecognizer& sender) override;
    void onSelectCaptionTap(ui::GestureRecognizer& sender) override;

protected:
    explicit PlayerView(std::shared_ptr<VideoPlayer> player) : m_player(std::move(player)) {}
    void build() override;

private:
    void _setupUI();
    void _layout();
    void _bind();
    double velocityFactor() const;
    // Takes the layers back from the fullscreen controller and dismisses it.
    void _exitFullscreen(bool animated);
    // Hands the subtitle files to the engine at the end of this main-queue turn, once, for
    // every url and source set before then.
    void _scheduleSubtitles();
    void _sendSubtitles();
    // `current`: the event was reported after the latest url.
    void _handlePlayEvent(std::uint64_t code, const foundation::Dictionary& data, bool current);
    // The track picker's callback: the chosen row's track to the engine, unless a new url has
    // come since the picker was filled.
    std::function<void(const std::shared_ptr<PlayerMediaSelectItemModel>&)> _trackCallback(
        void (VideoPlayer::*use)(const std::string&));

    bool m_isFullscreen{false};
    std::weak_ptr<PlayerViewController> m_fullscreenController;
    std::vector<std::string> m_subtitleURLs;
    bool m_subtitlesScheduled{false};
    // End of file showed the play icon; the next progress of a playing engine takes it back.
    bool m_showsEndOfFile{false};
    // Counts the urls given to loadVideo; read by the engine's thread as it reports.
    std::atomic<std::uint64_t> m_loadGeneration{0};
    std::shared_ptr<VideoPlayer> m_player;
    observe::Property<std::optional<PlayerSourceModel::List>> m_sources;
    observe::Property<std::optional<std::string>> m_title;
    observe::Property<std::optional<foundation::Dictionary>> m_option;
    std::size_t m_iconSize{PlayerControlView::defaultIconSize};
    std::optional<std::string> m_subtitleFontName;
    std::weak_ptr<void> m_delegate;
    std::shared_ptr<PlayerContentView> m_contentView;
    std::shared_ptr<PlayerControlView> m_controlView;
    std::shared_ptr<PlayerEventView> m_eventsView;
    PlayStateCallback m_onPlayStateChange;
};
