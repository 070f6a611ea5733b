// What each play event and each prop of the player view does that can be seen: the input goes in
// through the view's own entries (an event through onPlayEvent and then the main run loop), the
// effect is read off the widgets, the application or the engine.
#include "Player/Views/PlayerView.h"

#include "FakeVideoPlayer.h"
#include "IconBundle.h"
#include "Support/ControllerTestSupport.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Platform/UI/Widgets/ActivityIndicatorView.h"
#include "Platform/UI/Widgets/Label.h"
#include "Player/Views/PlayerControlView.h"
#include "Player/Views/PlayerEventView.h"
#include "Player/Views/PlayerSlider.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

using controllertest::ControllerTest;
using viewtest::FakeVideoPlayer;
using viewtest::IconBundle;

namespace {

// The fake engine with cached ranges to report.
class RangesEngine : public FakeVideoPlayer {
public:
    // Hands out the engine as a shared owner, the form that Player passes to PlayerView::make.
    static std::shared_ptr<RangesEngine> make() { return std::make_shared<RangesEngine>(); }

    // Swaps in a new immutable list under the lock instead of editing the old one, so a list
    // already returned by seekableRanges never changes under its holder.
    void setRanges(std::vector<PlayerSeekableModel> ranges)
    {
        std::lock_guard lock(m_mutex);
        m_ranges = std::make_shared<const std::vector<PlayerSeekableModel>>(std::move(ranges));
    }
    // Copies out whichever list setRanges stored last, under the same lock as the writer.
    PlayerSeekableRanges seekableRanges() const override
    {
        std::lock_guard lock(m_mutex);
        return m_ranges;
    }

private:
    // Mutable so that the const seekableRanges override can still take the lock.
    mutable std::mutex m_mutex;
    PlayerSeekableRanges m_ranges;
};

// A 300 x 200 player on the fake engine in a plain root view, laid out.
struct Player {
    // Lays the view out under the root before any row runs, so frames, the slider's thumb and
    // button sizes are real; every payload sent to the script is counted so that send can wait for
    // it.
    Player()
    {
        root->addSubview(view);
        view->setFrame({0, 0, 300, 200});
        root->layoutIfNeeded();
        view->setOnPlayStateChange([this](const foundation::Dictionary&) { ++payloads; });
        // Drops the engine calls caused by building the view, so rows that read calls see only
        // their own.
        engine->takeCalls();
    }

    // Reports an event from the engine and runs the main run loop until the view has sent it on.
    void send(PlayerEventType code, foundation::Dictionary data)
    {
        // onPlayEvent only queues the work, so the wait is for the payload count to rise, the sign
        // that the main queue has handled this event; a wait past 5 seconds fails the row.
        const int before = payloads;
        view->onPlayEvent(code, data);
        ASSERT_TRUE(dispatch::RunLoop::main().runUntil([&] { return payloads > before; }, 5.0));
    }

    std::shared_ptr<PlayerControlView> bar() { return view->controlView(); }
    std::shared_ptr<PlayerSlider> slider() { return view->controlView()->sliderBar(); }

    // Members are built in declaration order: the engine exists before PlayerView::make takes it,
    // and the root before the injector that delivers touches to it.
    std::shared_ptr<RangesEngine> engine = RangesEngine::make();
    std::shared_ptr<ui::View> root = ui::View::make({0, 0, 300, 200});
    std::shared_ptr<PlayerView> view = PlayerView::make(engine);
    ui::TouchInjector touches{root};
    int payloads{0};
};

// Shows an unset text as "(none)", so a row can tell it from an empty one.
std::string text(const std::optional<std::string>& value) { return value.value_or("(none)"); }

} // namespace

class PlayerViewEventsTest : public ControllerTest {
protected:
    IconBundle m_icons;
};

TEST_F(PlayerViewEventsTest, EachInputHasItsVisibleEffect)
{
    // One input per row: a fresh Player, the optional setup, a check that effect reads before, the
    // act, then a check that it reads after, so the act itself is seen to make the change.
    struct Row {
        const char* name;
        std::function<void(Player&)> setup; // may be empty
        std::function<void(Player&)> act;
        // The visible state that the input changes, as text.
        std::function<std::string(Player&)> effect;
        std::string before, after;
    };
    const auto icon = [this](Player& p) { return m_icons.iconOf(*p.bar()->playButton()); };
    const auto spinner = [](Player& p) {
        return std::string(p.view->eventsView()->indicator()->isAnimating() ? "spinning" : "stopped");
    };
    const auto label = [](Player& p) { return text(p.bar()->durationLabel()->text()); };
    const auto sliderAndLabel = [](Player& p) {
        // The slider value is cut to an int, so 40.0 reads "40".
        return std::to_string(static_cast<int>(p.slider()->value())) + " | " + text(p.bar()->durationLabel()->text());
    };
    const Row rows[] = {
        {"end of file shows the play icon", {}, [](Player& p) { p.send(PlayerEventTypeEndOfFile, {{"state", 1}}); },
         icon, "player/pause", "player/play"},
        {"buffering that ends stops the spinner", {}, [](Player& p) { p.send(PlayerEventTypeBuffering, {{"state", 0}}); },
         spinner, "spinning", "stopped"},
        {"buffering that begins starts the spinner",
         [](Player& p) { p.view->eventsView()->indicator()->stopAnimating(); },
         [](Player& p) { p.send(PlayerEventTypeBuffering, {{"state", 1}}); }, spinner, "stopped", "spinning"},
        {"the duration keeps the screen awake", {}, [](Player& p) { p.send(PlayerEventTypeDuration, {{"duration", 100.4}}); },
         [](Player&) { return std::string(ui::Application::shared().isIdleTimerDisabled() ? "awake" : "may sleep"); },
         "may sleep", "awake"},
        {"progress shows position and duration", {},
         [](Player& p) {
             // With a duration of 3725 s (1 h 2 min 5 s) and a time of 65.7 s, the label reads
             // 0:01:05 / 1:02:05: the fraction is dropped, not rounded up.
             p.engine->setDuration(3725);
             p.send(PlayerEventTypeProgress, {{"time", 65.7}});
         },
         label, "", "0:01:05 / 1:02:05"},
        {"progress moves a free slider", {},
         [](Player& p) {
             p.engine->setDuration(100);
             p.send(PlayerEventTypeProgress, {{"time", 40.0}});
         },
         sliderAndLabel, "0 | ", "40 | 0:00:40 / 0:01:40"},
        {"progress leaves a held slider where the finger has it",
         [](Player& p) {
             // Rests a finger on the thumb's centre, found from the slider's own track and thumb
             // rects and converted to window coordinates, so the slider starts tracking it.
             p.bar()->showControls(); // the slider takes touches while its bar shows
             auto slider = p.slider();
             const ui::Rect bounds = slider->bounds();
             const ui::Rect thumb = slider->thumbRectForBounds(bounds, slider->trackRectForBounds(bounds), slider->value());
             p.touches.began(1, slider->convertPoint(thumb.center(), nullptr));
             // Fails the row here if the touch missed the thumb, since the act's result would then
             // show nothing about a held slider.
             ASSERT_TRUE(slider->isTracking());
         },
         [](Player& p) {
             p.engine->setDuration(100);
             p.send(PlayerEventTypeProgress, {{"time", 40.0}});
             // The finger lifts only after the progress has been handled, so the slider stays at 0
             // while the label still takes the new time.
             p.touches.cancelled(1);
         },
         sliderAndLabel, "0 | ", "0 | 0:00:40 / 0:01:40"},
        {"seekable ranges reach the slider", {},
         [](Player& p) {
             p.engine->setDuration(100);
             p.engine->setRanges({{0, 12.5}, {30, 40}});
             // The event carries no ranges; the slider gets the list from the engine's
             // seekableRanges and its maximum from the duration of 100.
             p.send(PlayerEventTypeSeekableRanges, {{"state", 1}});
         },
         [](Player& p) {
             // Lists each range's description, then the slider's maximum as an int; with no ranges
             // only "of" and the maximum remain.
             std::string shown;
             if (const auto& ranges = p.slider()->ranges())
                 for (const auto& range : *ranges)
                     shown += range.description() + " ";
             return shown + "of " + std::to_string(static_cast<int>(p.slider()->maxValue()));
         },
         "of 0", "0.00-12.50 30.00-40.00 of 100"},
        {"the title shows in the bar", {}, [](Player& p) { p.view->setTitle("Sample clip"); },
         [](Player& p) { return text(p.bar()->titleLabel()->text()); }, "(none)", "Sample clip"},
        {"the subtitle font reaches the engine", {}, [](Player& p) { p.view->setSubtitleFontName("DejaVu Sans"); },
         [](Player& p) {
             // Keeps only the font calls; the constructor's takeCalls makes the before value
             // empty.
             std::string sent;
             for (const auto& call : p.engine->calls())
                 if (call.starts_with("setSubtitleFont"))
                     sent += call;
             return sent;
         },
         "", "setSubtitleFont DejaVu Sans"},
        {"iconSize sizes the bar's buttons", {}, [](Player& p) { p.view->setIconSize(60); },
         [](Player& p) {
             // Lays out again before reading the frame, so the button has the size the prop sets;
             // before the prop it is 48 points square.
             p.root->layoutIfNeeded();
             const ui::Size size = p.bar()->playButton()->frame().size;
             return std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height));
         },
         "48x48", "60x60"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new Player for each row, so no row starts from another's state.
        Player p;
        // Only the spinner-start and held-slider rows have a setup.
        if (row.setup)
            row.setup(p);
        EXPECT_EQ(row.effect(p), row.before);
        row.act(p);
        EXPECT_EQ(row.effect(p), row.after);
    }
}
