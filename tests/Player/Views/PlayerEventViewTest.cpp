/*
 * Tests the gesture layer laid over a player: which taps and pans it reports to its event
 * delegate, and the order in which a tap first dismisses a shown track picker, then the level
 * indicator, before it is reported. The tests also cover how views listed as ignored keep their
 * touches while their bar is visible, how the level indicator fades in and out under a manual
 * clock, and how the picker is sized, placed and marked. Fixture builds a root holding a bar with
 * one button, places the layer above it with constraints, and sets a Recorder as the delegate.
 * Touches go in through a TouchInjector on the root, and each tap is followed by a layout.
 */
#include "MediaSelectTestSupport.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Views/PanGestureRecognizer.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Platform/UI/Widgets/ActivityIndicatorView.h"
#include "Platform/UI/Widgets/Slider.h"
#include "Player/Views/PlayerEventView.h"
#include "Player/Views/PlayerNumberValueView.h"

#include <gtest/gtest.h>

using namespace mediaselecttest;
using ui::Point;
using ui::Rect;

namespace {

// Every reported event as "tap" or "pan <state>"; the location passed must be the zero point.
class Recorder : public PlayerEventDelegate {
public:
    // Logs every reported event: a tap as "tap", and any other recogniser by its class ("pan" or
    // "other") and its state name.
    void playerGestureEvent(ui::GestureRecognizer& recognizer, Point location) override
    {
        EXPECT_EQ(location, Point{});
        if (dynamic_cast<ui::TapGestureRecognizer*>(&recognizer)) {
            events.push_back("tap");
            return;
        }
        // The state's integer value indexes this table, so its names follow the order of the
        // recogniser's states.
        static const char* const names[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
        const auto state = static_cast<std::size_t>(recognizer.state());
        events.push_back(std::string(dynamic_cast<ui::PanGestureRecognizer*>(&recognizer) ? "pan " : "other ")
                         + names[state]);
    }
    // Returns the log and empties it, so each check sees only new events.
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

// Each id becomes a track with language "lang" plus the id. The tests build both the picker rows
// and the expected row texts from these tracks.
std::vector<PlayerTrackModel> tracks(std::vector<std::string> ids)
{
    std::vector<PlayerTrackModel> list;
    for (auto& id : ids) {
        PlayerTrackModel track;
        track.setID(id);
        track.setLang("lang" + id);
        list.push_back(track);
    }
    return list;
}

// A player of a given size: a control bar with one button under the gesture layer, which
// fills the player (from `layerTop` down) and ignores the button.
struct Fixture {
    // The bar is added before the layer, so the layer lies above it. The layer is pinned to the
    // root's sides and bottom, with its top moved down by layerTop.
    explicit Fixture(ui::Size size = {600, 400}, double layerTop = 0)
    {
        root->setFrame({0, 0, size.width, size.height});
        bar->setFrame(root->bounds());
        button->setFrame({10, 10, 40, 40});
        bar->addSubview(button);
        root->addSubview(bar);
        root->addSubview(layer);
        layout::make(*layer, [&](layout::ConstraintMaker& m) {
            m.left().right().bottom().equalTo(*root);
            m.top().equalTo(layout::topOf(*root)).offset(layerTop);
        });
        layer->setIgnoreViews({button});
        layer->setEventDelegate(recorder);
        root->layoutIfNeeded();
    }
    // By default, three tracks with the second one current. The layout afterwards gives the picker
    // its final frame.
    void showPicker(std::vector<std::string> ids = {"1", "2", "3"}, std::optional<std::string> current = "2")
    {
        layer->showMediaSelectView(tracks(std::move(ids)), current);
        root->layoutIfNeeded();
    }
    std::shared_ptr<PlayerMediaSelectView> picker() { return layer->selectView(); }
    // Converts the picker's bounds to root coordinates, the space that taps are given in.
    Rect pickerFrame() { return picker()->convertRect(picker()->bounds(), nullptr); } // root coordinates
    void tap(Point at)
    {
        touches.tap(at);
        // The layout after each tap lets any dismissal show in the frames before the next check.
        root->layoutIfNeeded();
    }
    // The level indicator, which shows a volume or brightness level.
    const std::shared_ptr<PlayerNumberValueView>& level() { return layer->numberValueView(); }

    // Declared first among the members, so it exists before any view is built and is destroyed
    // after them all.
    dispatch::ScopedManualClock clock;
    PickerBundle bundle;
    std::shared_ptr<ui::View> root = ui::View::make();
    std::shared_ptr<ui::View> bar = ui::View::make();
    std::shared_ptr<ui::View> button = ui::View::make();
    std::shared_ptr<PlayerEventView> layer = PlayerEventView::make();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Declared after root, so the root exists when the injector is built from it.
    ui::TouchInjector touches{root};
};

const Point open{300, 380}; // on the layer, away from the picker, the indicator and the button

} // namespace

TEST(PlayerEventViewTest, BuildsItsOverlays)
{
    Fixture f;
    // Only two overlays are added at build time: the level indicator first, then the spinner.
    ASSERT_EQ(f.layer->subviews().size(), 2u);
    EXPECT_EQ(f.layer->subviews()[0], f.level());
    EXPECT_EQ(f.layer->subviews()[1], f.layer->indicator());

    auto level = f.level();
    EXPECT_TRUE(level->isHidden());
    EXPECT_EQ(level->alpha(), 1);
    EXPECT_FALSE(f.layer->isNumberValueViewPresent());
    EXPECT_EQ(level->maxValue(), 100u);
    EXPECT_EQ(level->minValue(), 0u);
    EXPECT_EQ(level->backgroundColor(), ui::Color::fromRGB(0, 0, 0, 0.2));
    EXPECT_EQ(level->layer()->cornerRadius(), 7);
    EXPECT_TRUE(level->clipsToBounds());
    EXPECT_FALSE(level->sliderBar()->isEnabled());
    const Rect frame = level->frame();
    // The level indicator hangs 10 points from the top, centred on x 300 (half of 600), and is 36
    // high.
    EXPECT_DOUBLE_EQ(frame.minY(), 10);
    EXPECT_DOUBLE_EQ(frame.center().x, 300);
    EXPECT_GE(frame.width(), 200);
    EXPECT_DOUBLE_EQ(frame.height(), 36);

    auto spinner = f.layer->indicator();
    EXPECT_EQ(spinner->style(), ui::ActivityIndicatorViewStyle::medium);
    EXPECT_EQ(spinner->color(), ui::Color::white());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
    // The spinner is centred in the 600 x 400 layer.
    EXPECT_EQ(spinner->frame().center(), Point(300, 200));

    EXPECT_FALSE(f.layer->isSelectPresent());
    EXPECT_TRUE(f.picker()->isUserInteractionEnabled());
    // The picker exists and takes touches, but it becomes a subview only when it is shown.
    EXPECT_EQ(f.layer->subviews().size(), 2u) << "the picker is made, not added";
}

TEST(PlayerEventViewTest, TapRulesInOrder)
{
    {
        Fixture f; // nothing shown: reported
        f.tap(open);
        // With nothing shown, the tap goes straight to the delegate.
        EXPECT_EQ(f.recorder->take(), std::vector<std::string>{"tap"});
        f.recorder.reset(); // no delegate any more: dropped
        f.tap(open);
    }
    {
        Fixture f; // picker and level indicator shown: picker first, then the indicator, then reported
        f.showPicker();
        f.layer->showVolumeIndicator(true);
        // The first tap only dismisses the picker, while the indicator stays.
        f.tap(open);
        EXPECT_FALSE(f.layer->isSelectPresent());
        EXPECT_TRUE(f.layer->isNumberValueViewPresent());
        // The second tap starts the indicator's fade-out, and the indicator counts as present
        // until that fade ends.
        f.tap(open);
        EXPECT_TRUE(f.layer->isNumberValueViewPresent()) << "until the fade-out ends";
        f.clock.advance(0.25);
        EXPECT_FALSE(f.layer->isNumberValueViewPresent());
        EXPECT_TRUE(f.recorder->events.empty());
        // Only once both overlays are gone is a tap reported.
        f.tap(open);
        EXPECT_EQ(f.recorder->take(), std::vector<std::string>{"tap"});
    }
    {
        Fixture f; // taps during a fade-in and during a fade-out find the indicator shown
        // Hides the indicator and lets the hide finish, so that the following show is a real
        // fade-in.
        f.layer->showNumberValueIndicator(false);
        f.clock.advance(0.25);
        f.layer->showNumberValueIndicator(true);
        f.clock.advance(0.05);
        // A tap 0.05 s into the fade-in finds the indicator shown and starts its fade-out instead
        // of being reported.
        f.tap(open);
        f.clock.advance(0.1);
        EXPECT_TRUE(f.layer->isNumberValueViewPresent());
        // A second tap, during the fade-out, is also taken by the indicator; neither tap reaches
        // the delegate.
        f.tap(open);
        f.clock.advance(0.25);
        EXPECT_FALSE(f.layer->isNumberValueViewPresent());
        EXPECT_TRUE(f.recorder->events.empty());
    }
}

TEST(PlayerEventViewTest, TapsOnTheShownPickerAreItsOwn)
{
    struct Case {
        const char* name;
        Point (*where)(const Rect& picker); // root coordinates, from the picker's frame
        bool staysShown;
    };
    // A point on the right or bottom border line lies outside the picker, while the top-left
    // corner and the left edge lie inside. The close button, 14 points in from the top-right
    // corner, dismisses the picker.
    const Case cases[] = {
        {"outside", [](const Rect&) { return open; }, false},
        {"right border line", [](const Rect& r) { return Point{r.maxX(), r.center().y}; }, false},
        {"bottom border line", [](const Rect& r) { return Point{r.center().x, r.maxY()}; }, false},
        {"top left corner", [](const Rect& r) { return r.origin; }, true},
        {"inside, left edge", [](const Rect& r) { return Point{r.minX(), r.center().y}; }, true},
        {"the header", [](const Rect& r) { return r.origin + Point{20, 10}; }, true},
        {"the close button", [](const Rect& r) { return Point{r.maxX() - 14, r.minY() + 14}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.showPicker();
        f.tap(c.where(f.pickerFrame()));
        EXPECT_EQ(f.layer->isSelectPresent(), c.staysShown);
        // Taps spent on the picker, inside it or outside it, are never reported.
        EXPECT_TRUE(f.recorder->events.empty());
    }
    {
        Fixture f; // a row: chosen by the picker, which stays; not reported
        std::vector<std::string> chosen;
        f.picker()->setOnSelectCallback([&](const auto& model) { chosen.push_back(model->track()->ID()); });
        f.showPicker();
        // Row 2 holds track "3". The picker handles the tap itself: it marks the row, calls back,
        // and stays shown.
        f.tap(rowCenter(*f.picker(), 2));
        EXPECT_EQ(chosen, std::vector<std::string>{"3"});
        EXPECT_EQ(markedModels(*f.picker()), std::vector<int>{2});
        EXPECT_TRUE(f.layer->isSelectPresent());
        EXPECT_TRUE(f.recorder->events.empty());
    }
}

TEST(PlayerEventViewTest, PansAreAlwaysReported)
{
    const std::vector<std::string> pan{"pan began", "pan changed", "pan changed", "pan ended"};
    Fixture f;
    // A pan is reported in full whether or not anything is shown.
    f.touches.drag({300, 390}, {200, 390}, 3, 0, 0.01);
    EXPECT_EQ(f.recorder->take(), pan);

    f.showPicker();
    f.layer->showBrightnessIndicator(true);
    f.touches.drag({300, 390}, {200, 390}, 3, 1, 0.01);
    // With the picker and the indicator shown, the pan is still reported, and neither overlay is
    // dismissed.
    EXPECT_EQ(f.recorder->take(), pan) << "with the picker and the indicator shown";
    EXPECT_TRUE(f.layer->isSelectPresent());
    EXPECT_TRUE(f.layer->isNumberValueViewPresent());
}

TEST(PlayerEventViewTest, PickerListScrollsUnderADragInsideTheLayer)
{
    // 800 points high, so that 40 rows overflow the picker's list and can scroll.
    Fixture f({600, 800});
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(std::to_string(i));
    f.showPicker(ids, std::nullopt);
    auto table = f.picker()->tableView();
    const Point from = rowCenter(*f.picker(), 5);
    f.touches.drag(from, from - Point{0, 200}, 10, 0, 0.01);
    // A 200-point drag upward scrolls the list by exactly 200.
    EXPECT_EQ(table->contentOffset().y, 200);
    // The drag chooses no row and leaves the picker shown.
    EXPECT_TRUE(f.recorder->events.empty()) << "the list's recogniser wins";
    EXPECT_TRUE(markedModels(*f.picker()).empty());
    EXPECT_TRUE(f.layer->isSelectPresent());
}

TEST(PlayerEventViewTest, IgnoreViewsKeepTheirTouchesWhileTheirBarIsVisible)
{
    struct Case {
        const char* name;
        double barAlpha;
        Point point; // root coordinates
        bool toButton;
        bool barHidden{false};
        bool buttonHidden{false};
        double buttonAlpha{1};
    };
    // The button keeps its touch only while every view from the button up to the bar is shown: an
    // alpha of 0.01 still counts as shown, but an alpha of 0 or a hidden flag on any view of that
    // chain does not.
    const Case cases[] = {
        {"visible bar, on the button", 1, {30, 30}, true},
        {"visible bar, beside the button", 1, {60, 30}, false},
        {"transparent bar, on the button", 0, {30, 30}, false},
        {"faint bar, on the button", 0.01, {30, 30}, true},
        // What is not shown takes no touches, whichever view of the chain it is.
        {"hidden bar at alpha 1, on the button", 1, {30, 30}, false, true},
        {"hidden button", 1, {30, 30}, false, false, true},
        {"transparent button", 1, {30, 30}, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.bar->setAlpha(c.barAlpha);
        f.bar->setHidden(c.barHidden);
        f.button->setHidden(c.buttonHidden);
        f.button->setAlpha(c.buttonAlpha);
        // hitTest takes a point in the layer's coordinates; the cases give root points.
        const Point inLayer = f.layer->convertPointFromView(c.point, nullptr);
        auto hit = f.layer->hitTest(inLayer);
        EXPECT_EQ(hit == f.button, c.toButton);
        if (!c.toButton) {
            // When the button does not keep the touch, the layer itself is the hit.
            EXPECT_EQ(hit, f.layer);
        }
        // A touch at the case point whose view is the layer; it tests only whether the pan
        // recogniser accepts it.
        ui::Touch touch{1, ui::TouchPhase::began, c.point, 0, f.layer, f.root, c.point};
        auto pan = f.layer->gestureRecognizers().front();
        // The layer's first recogniser is the pan, which accepts a touch exactly when the button
        // does not keep it.
        EXPECT_EQ(f.layer->gestureRecognizerShouldReceiveTouch(*pan, touch), !c.toButton);
    }
    {
        Fixture f; // through the screen: a visible bar's button keeps taps and pans, a hidden one does not
        f.touches.tap({30, 30});
        f.touches.drag({30, 30}, {30, 130}, 2, 0, 0.01);
        // On a visible bar, both the tap and the drag stay with the button, and nothing is
        // reported.
        EXPECT_TRUE(f.recorder->take().empty());
        f.bar->setAlpha(0);
        f.touches.tap({30, 30});
        f.touches.drag({30, 30}, {30, 130}, 2, 1, 0.01);
        // On a transparent bar, the same touches land on the layer and are all reported.
        EXPECT_EQ(f.recorder->take(), (std::vector<std::string>{"tap", "pan began", "pan changed", "pan ended"}));
    }
    {
        Fixture f({600, 400}, 60); // the layer inset below the button: the button still comes back
        const Point inLayer = f.layer->convertPointFromView({30, 30}, nullptr);
        // With the layer's top at 60, the point (30, 30) has a negative y in the layer, outside
        // its bounds.
        EXPECT_LT(inLayer.y, 0);
        EXPECT_EQ(f.layer->hitTest(inLayer), f.button);
        f.bar->setAlpha(0);
        // On a transparent bar, the point is simply outside the layer, so nothing is hit.
        EXPECT_EQ(f.layer->hitTest(inLayer), nullptr);
    }
    {
        Fixture f; // no ignore views, or one without a superview: the platform's hit test
        f.layer->setIgnoreViews({});
        // With an empty ignore list, the layer takes the point over the button.
        EXPECT_EQ(f.layer->hitTest(f.layer->convertPointFromView({30, 30}, nullptr)), f.layer);
        f.button->removeFromSuperview();
        f.layer->setIgnoreViews({f.button});
        // An ignore view with no superview is passed over, and the plain hit test applies.
        EXPECT_EQ(f.layer->hitTest(f.layer->convertPointFromView({30, 30}, nullptr)), f.layer);
        f.touches.drag({30, 30}, {30, 130}, 2, 0, 0.01);
        // The drag reaches the layer's pan and is reported as three events.
        EXPECT_EQ(f.recorder->take().size(), 3u);
    }
}

TEST(PlayerEventViewTest, LevelIndicatorFades)
{
    Fixture f;
    auto level = f.level();
    // The first show sets the full alpha with no fade.
    f.layer->showNumberValueIndicator(true); // the first show: fully visible at once
    EXPECT_FALSE(level->isHidden());
    EXPECT_EQ(level->presentationAlpha(), 1);
    f.clock.advance(0.15);
    EXPECT_TRUE(f.layer->isNumberValueViewPresent());

    // The fade-out lasts 0.25 s: half-way through, the alpha is between 0 and 1, and the indicator
    // is hidden only at the end.
    f.layer->showNumberValueIndicator(false); // fades out over 0.25 s, shown until its end
    f.clock.advance(0.125);
    EXPECT_TRUE(f.layer->isNumberValueViewPresent());
    EXPECT_GT(level->presentationAlpha(), 0);
    EXPECT_LT(level->presentationAlpha(), 1);
    f.clock.advance(0.125);
    EXPECT_TRUE(level->isHidden());
    EXPECT_EQ(level->alpha(), 0);

    // After a finished hide, the fade-in starts from an alpha of 0 and lasts 0.15 s.
    f.layer->showNumberValueIndicator(true); // after a finished hide: from alpha 0 over 0.15 s
    EXPECT_FALSE(level->isHidden());
    EXPECT_EQ(level->presentationAlpha(), 0);
    f.clock.advance(0.075);
    EXPECT_GT(level->presentationAlpha(), 0);
    EXPECT_LT(level->presentationAlpha(), 1);
    // A second show in the middle of a fade-in still ends fully shown.
    f.layer->showNumberValueIndicator(true); // two shows in a row
    f.clock.advance(0.15);
    EXPECT_FALSE(level->isHidden());
    EXPECT_EQ(level->presentationAlpha(), 1);

    struct Case {
        void (PlayerEventView::*show)(bool);
        bool flag;
        const char* icon;
    };
    // The volume and brightness calls both set their icon whether they show or hide; after 0.25 s,
    // the indicator is hidden exactly when the flag was false.
    const Case cases[] = {
        {&PlayerEventView::showVolumeIndicator, false, "player/volume"},
        {&PlayerEventView::showBrightnessIndicator, false, "player/brightness"},
        {&PlayerEventView::showVolumeIndicator, true, "player/volume"},
        {&PlayerEventView::showBrightnessIndicator, true, "player/brightness"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        (f.layer.get()->*c.show)(c.flag);
        EXPECT_EQ(level->iconName(), c.icon);
        f.clock.advance(0.25);
        EXPECT_EQ(level->isHidden(), !c.flag);
    }
}

TEST(PlayerEventViewTest, LevelIndicatorFadeCutShortEndsAsTheLastCallSays)
{
    // Calls 0.1 s apart: the completion of a fade that a later call overtook changes nothing,
    // so the indicator is never hidden during the last fade, and hidden after a last hide.
    struct Case {
        const char* name;
        std::vector<bool> calls;
    };
    const Case cases[] = {
        {"hide then show", {false, true}},
        {"show then hide", {true, false}},
        {"hide, show, hide", {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto level = f.level();
        // Starts in the opposite state and settles for 0.3 s, so that the first call is a real
        // change.
        f.layer->showNumberValueIndicator(!c.calls.front());
        f.clock.advance(0.3);
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            if (i > 0)
                f.clock.advance(0.1);
            f.layer->showNumberValueIndicator(c.calls[i]);
        }
        const bool shown = c.calls.back();
        // Four steps of 0.03 s make 0.12 s, which is within even the shorter 0.15 s fade, so the
        // last fade has not ended yet.
        for (int step = 1; step <= 4; ++step) {
            f.clock.advance(0.03); // within the shorter fade, 0.15 s
            SCOPED_TRACE(step);
            EXPECT_FALSE(level->isHidden());
            EXPECT_TRUE(f.layer->isNumberValueViewPresent());
            EXPECT_GT(level->presentationAlpha(), 0);
            EXPECT_LT(level->presentationAlpha(), 1);
        }
        // Long enough for either fade to finish; only the last call's completion sets the end
        // state.
        f.clock.advance(0.25);
        EXPECT_EQ(level->isHidden(), !shown);
        EXPECT_EQ(level->presentationAlpha(), shown ? 1 : 0);
    }
}

TEST(PlayerEventViewTest, PickerIsFilledSizedAndCapped)
{
    struct Case {
        ui::Size layer;
        Rect picker;
    };
    // The frames fit a width of 65% of the layer capped at 800 and a height of 75% capped at 600,
    // centred. At 600 x 400 that gives 390 x 300 at (105, 50). At 1400 x 900, the widths 910 and
    // heights 675 cap to 800 x 600 at (300, 150).
    const Case cases[] = {
        {{600, 400}, {105, 50, 390, 300}},
        {{1400, 900}, {300, 150, 800, 600}},
        {{1400, 400}, {300, 50, 800, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layer.width) + " x " + std::to_string(c.layer.height));
        Fixture f(c.layer);
        f.showPicker();
        EXPECT_EQ(f.picker()->frame(), c.picker);
        EXPECT_EQ(f.layer->subviews().back(), f.picker()) << "on top";
    }

    struct Rows {
        const char* name;
        std::vector<std::string> ids;
        std::optional<std::string> current;
        std::vector<int> marked;
    };
    // Marking goes by id, so every row whose track shares the current id is marked. An id that no
    // track has marks nothing.
    const Rows rows[] = {
        {"the current track", {"1", "2", "3"}, "2", {1}},
        {"a shared id marks every row", {"1", "2", "2"}, "2", {1, 2}},
        {"no current id", {"1", "2"}, std::nullopt, {}},
        {"an id no track has", {"1", "2"}, "9", {}},
        {"no tracks", {}, "1", {}},
    };
    Fixture f;
    f.showPicker();
    const Rect placed = f.picker()->frame();
    for (const Rows& r : rows) {
        SCOPED_TRACE(r.name);
        // Showing again while the picker is shown replaces its rows and keeps its frame.
        f.showPicker(r.ids, r.current); // shown already: replaces the rows, keeps the place
        EXPECT_EQ(f.picker()->frame(), placed);
        ASSERT_EQ(f.picker()->datasource().size(), r.ids.size());
        EXPECT_EQ(markedModels(*f.picker()), r.marked);
        EXPECT_EQ(f.picker()->tableView()->visibleCells().size(), r.ids.size());
        // Each row's text is its track's description, with " *" added to the marked rows.
        for (std::size_t i = 0; i < r.ids.size(); ++i)
            EXPECT_EQ(shown(*f.picker(), static_cast<int>(i)),
                      tracks(r.ids)[i].description()
                          + (std::find(r.marked.begin(), r.marked.end(), static_cast<int>(i)) != r.marked.end() ? " *" : ""));
    }
    // After a dismiss, another view goes on top. Showing again must put the picker back on top and
    // at the same frame.
    f.picker()->dismiss(); // shown again: on top, with constraints made afresh
    f.layer->addSubview(ui::View::make());
    f.showPicker({"5"}, std::nullopt);
    EXPECT_EQ(f.layer->subviews().back(), f.picker());
    EXPECT_EQ(f.picker()->frame(), placed);
    // With no list from the engine, the picker is emptied even though a current id is given.
    f.layer->showMediaSelectView(std::nullopt, "1"); // no list from the engine: no rows
    EXPECT_TRUE(f.picker()->datasource().empty());
}
