#include <gtest/gtest.h>

#include "Platform/UI/Views/PanGestureRecognizer.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Platform/UI/Views/View.h"

#include <string>
#include <vector>
#include <type_traits>

// Recognisers come only from make().
static_assert(!std::is_default_constructible_v<ui::TapGestureRecognizer>);
static_assert(!std::is_default_constructible_v<ui::PanGestureRecognizer>);

using namespace ui;

namespace {

using S = GestureRecognizerState;

// A view that logs the touches it receives.
class TouchLog : public View {
protected:
    TouchLog() = default;

public:
    std::vector<std::string> events;
    void touchesBegan(const std::vector<Touch>&) override { events.push_back("began"); }
    void touchesMoved(const std::vector<Touch>&) override { events.push_back("moved"); }
    void touchesEnded(const std::vector<Touch>&) override { events.push_back("ended"); }
    void touchesCancelled(const std::vector<Touch>&) override { events.push_back("cancelled"); }
};

struct GestureTest : ::testing::Test {
    std::shared_ptr<View> root = View::make({0, 0, 400, 400});
    std::shared_ptr<View> layer = View::make({50, 50, 300, 300}); // carries the recognisers
    std::shared_ptr<TouchLog> target = View::create<TouchLog>();  // hit by touches at (100, 100)
    TouchInjector touches{root};

    void SetUp() override
    {
        target->setFrame({20, 20, 100, 100});
        root->addSubview(layer);
        layer->addSubview(target);
    }
};

struct StateLog {
    std::vector<S> states;
    GestureRecognizer::Action action()
    {
        return [this](GestureRecognizer& r) { states.push_back(r.state()); };
    }
};

} // namespace

TEST_F(GestureTest, TapIsRecognisedOnLiftAndCancelsTheViewsTouch)
{
    StateLog log;
    Point where;
    auto tap = TapGestureRecognizer::make(log.action());
    tap->addTarget([&](GestureRecognizer& r) { where = r.locationInView(target.get()); });
    layer->addGestureRecognizer(tap);
    EXPECT_EQ(tap->view(), layer);

    touches.began(1, {100, 100}, 1.0);
    touches.moved(1, {104, 103}, 1.05); // within the allowed movement
    EXPECT_TRUE(log.states.empty());
    touches.ended(1, {104, 103}, 1.1);
    EXPECT_EQ(log.states, (std::vector<S>{S::recognized}));
    EXPECT_EQ(where, (Point{34, 33})); // every target ran, in the target's coordinates
    EXPECT_EQ(target->events, (std::vector<std::string>{"began", "moved", "cancelled"}));
    EXPECT_EQ(tap->state(), S::possible); // ready for the next tap

    // With cancelsTouchesInView off the view keeps its touches.
    tap->setCancelsTouchesInView(false);
    target->events.clear();
    touches.tap({100, 100});
    EXPECT_EQ(log.states.size(), 2u);
    EXPECT_EQ(target->events, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(GestureTest, TapFailsOnMovementASecondFingerOrCancellation)
{
    StateLog log;
    layer->addGestureRecognizer(TapGestureRecognizer::make(log.action()));

    touches.began(1, {100, 100});
    touches.moved(1, {111, 100}); // more than 10 points
    touches.moved(1, {100, 100}); // coming back does not help
    touches.ended(1);

    touches.began(1, {100, 100});
    touches.began(2, {120, 120});
    touches.ended(2);
    touches.ended(1);

    touches.began(1, {100, 100});
    touches.cancelled(1);
    EXPECT_TRUE(log.states.empty());
    // The view was never cancelled: a failed recogniser leaves its touches alone.
    EXPECT_EQ(target->events.back(), "cancelled"); // from the cancelled touch itself
    EXPECT_EQ(std::count(target->events.begin(), target->events.end(), "ended"), 3);

    touches.tap({100, 100}); // still works afterwards
    EXPECT_EQ(log.states.size(), 1u);
}

TEST_F(GestureTest, PanBeginsAfterTenPointsAndReportsEachMove)
{
    StateLog log;
    auto pan = PanGestureRecognizer::make(log.action());
    std::vector<Point> translations;
    pan->addTarget([&](GestureRecognizer& r) {
        translations.push_back(static_cast<PanGestureRecognizer&>(r).translationInView(layer.get()));
    });
    layer->addGestureRecognizer(pan);

    touches.began(1, {100, 100}, 0.0);
    touches.moved(1, {106, 100}, 0.01);
    touches.moved(1, {109.9, 100}, 0.02);
    EXPECT_TRUE(log.states.empty());
    EXPECT_EQ(target->events, (std::vector<std::string>{"began", "moved", "moved"}));
    touches.moved(1, {106, 108}, 0.03); // 10 points from the start
    touches.moved(1, {130, 140}, 0.04);
    touches.ended(1, {130, 140}, 0.05);
    EXPECT_EQ(log.states, (std::vector<S>{S::began, S::changed, S::ended}));
    EXPECT_EQ(translations, (std::vector<Point>{{6, 8}, {30, 40}, {30, 40}}));
    // The view's touch was cancelled when the pan began, and it heard nothing more.
    EXPECT_EQ(target->events, (std::vector<std::string>{"began", "moved", "moved", "cancelled"}));

    // A cancelled touch cancels a pan in flight.
    log.states.clear();
    touches.began(1, {100, 100}, 1.0);
    touches.moved(1, {100, 120}, 1.01);
    touches.cancelled(1, 1.02);
    EXPECT_EQ(log.states, (std::vector<S>{S::began, S::cancelled}));

    // So does disabling it; the rest of that touch is not its business.
    log.states.clear();
    touches.began(1, {100, 100}, 1.5);
    touches.moved(1, {100, 120}, 1.51);
    pan->setEnabled(false);
    touches.moved(1, {100, 130}, 1.52);
    touches.ended(1, {100, 130}, 1.53);
    EXPECT_EQ(log.states, (std::vector<S>{S::began, S::cancelled}));
    pan->setEnabled(true);

    // A touch that never moves far enough fails without a report.
    log.states.clear();
    touches.drag({100, 100}, {105, 105}, 5, 2.0, 0.01);
    EXPECT_TRUE(log.states.empty());
}

TEST_F(GestureTest, PanVelocityAndLocationFromTheTouchHistory)
{
    auto pan = PanGestureRecognizer::make();
    std::vector<Point> velocities;
    std::vector<Point> locations;
    pan->addTarget([&](GestureRecognizer& r) {
        velocities.push_back(static_cast<PanGestureRecognizer&>(r).velocityInView(layer.get()));
        locations.push_back(r.locationInView(layer.get()));
    });
    layer->addGestureRecognizer(pan);

    // 10 points right and 5 up every 10 ms: 1000 and -500 points per second.
    touches.drag({100, 300}, {300, 200}, 20, 5.0, 0.01);
    ASSERT_EQ(velocities.size(), 21u); // began on the first move, 19 changes, ended
    for (const Point& v : velocities) {
        EXPECT_NEAR(v.x, 1000, 1e-6);
        EXPECT_NEAR(v.y, -500, 1e-6);
    }
    EXPECT_EQ(locations.front(), (Point{60, 245})); // in the layer's coordinates
    EXPECT_EQ(locations.back(), (Point{250, 150}));
    EXPECT_EQ(pan->locationInView(nullptr), (Point{300, 200})); // in the root's

    // Slow at first, fast for the last 100 ms: only the recent history counts.
    velocities.clear();
    touches.began(1, {100, 100}, 10.0);
    for (int i = 1; i <= 10; ++i)
        touches.moved(1, {100 + 2.0 * i, 100}, 10.0 + 0.1 * i); // 20 points per second for a second
    for (int i = 1; i <= 10; ++i)
        touches.moved(1, {120 + 30.0 * i, 100}, 11.0 + 0.01 * i); // 3000 points per second
    EXPECT_NEAR(velocities.back().x, 3000, 1e-6);
    // A finger that rests for longer than the window before it lifts has no velocity.
    touches.moved(1, {420, 100}, 11.5);
    touches.ended(1, {420, 100}, 11.5);
    EXPECT_EQ(velocities.back(), (Point{0, 0}));
}

TEST_F(GestureTest, TapAndPanOnOneViewExcludeEachOther)
{
    StateLog taps, pans;
    layer->addGestureRecognizer(PanGestureRecognizer::make(pans.action()));
    layer->addGestureRecognizer(TapGestureRecognizer::make(taps.action()));

    touches.tap({100, 100});
    EXPECT_EQ(taps.states.size(), 1u);
    EXPECT_TRUE(pans.states.empty());

    touches.drag({100, 100}, {100, 180}, 8, 0, 0.01);
    EXPECT_EQ(taps.states.size(), 1u);
    EXPECT_EQ(pans.states.front(), S::began);
    EXPECT_EQ(pans.states.back(), S::ended);
}

namespace {
struct Refuser : GestureRecognizerDelegate {
    Rect refused;
    bool allowBegin{true};
    int asked{0};
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& r, const Touch& t) override
    {
        ++asked;
        return !refused.contains(t.locationInView(r.view().get()));
    }
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allowBegin; }
};
} // namespace

TEST_F(GestureTest, DelegateMayRefuseATouchOrTheBeginning)
{
    StateLog log;
    auto pan = PanGestureRecognizer::make(log.action());
    auto delegate = std::make_shared<Refuser>();
    delegate->refused = {0, 0, 100, 100}; // the layer's top-left, where the target lies partly
    pan->setDelegate(delegate);
    layer->addGestureRecognizer(pan);

    touches.drag({120, 120}, {200, 120}, 4, 0, 0.01); // at (70, 70) in the layer: refused
    EXPECT_TRUE(log.states.empty());
    EXPECT_EQ(delegate->asked, 1); // asked once, when the touch began
    EXPECT_EQ(target->events.back(), "ended"); // the view kept its touches

    touches.drag({160, 160}, {240, 160}, 4, 1, 0.01); // at (110, 110): accepted
    EXPECT_EQ(log.states.front(), S::began);

    log.states.clear();
    delegate->allowBegin = false;
    touches.drag({160, 160}, {240, 160}, 4, 2, 0.01);
    EXPECT_TRUE(log.states.empty());
    EXPECT_EQ(pan->state(), S::possible);

    delegate.reset(); // held weakly: without a delegate every touch is taken
    touches.drag({120, 120}, {200, 120}, 4, 3, 0.01);
    EXPECT_EQ(log.states.front(), S::began);
}

TEST_F(GestureTest, RecognisersOfTheHitViewAndItsAncestorsOnly)
{
    StateLog onRoot, onLayer, onSibling;
    auto tapOnRoot = TapGestureRecognizer::make(onRoot.action());
    root->addGestureRecognizer(tapOnRoot);
    auto tapOnLayer = TapGestureRecognizer::make(onLayer.action());
    layer->addGestureRecognizer(tapOnLayer);
    auto sibling = View::make({0, 0, 40, 40}); // outside the layer
    sibling->addGestureRecognizer(TapGestureRecognizer::make(onSibling.action()));
    root->addSubview(sibling);

    touches.tap({100, 100}); // hits the target, inside the layer, inside the root
    // Both ancestors' taps see the touch; the first to recognise makes the other fail.
    EXPECT_EQ(onLayer.states.size() + onRoot.states.size(), 1u);
    EXPECT_TRUE(onSibling.states.empty());

    touches.tap({10, 10}); // hits the sibling
    EXPECT_EQ(onSibling.states.size(), 1u);

    // A disabled recogniser takes no touches: the root's tap has the touch alone.
    tapOnLayer->setEnabled(false);
    const auto layerBefore = onLayer.states.size();
    const auto rootBefore = onRoot.states.size();
    touches.began(7, {100, 100});
    EXPECT_EQ(tapOnLayer->numberOfTouches(), 0u);
    EXPECT_FALSE(tapOnLayer->isTracking(7));
    EXPECT_TRUE(tapOnRoot->isTracking(7));
    touches.ended(7);
    EXPECT_EQ(onLayer.states.size(), layerBefore);
    ASSERT_EQ(onRoot.states.size(), rootBefore + 1);
    EXPECT_EQ(onRoot.states.back(), S::recognized);

    // A removed one neither, even when enabled again.
    layer->removeGestureRecognizer(tapOnLayer.get());
    EXPECT_EQ(tapOnLayer->view(), nullptr);
    EXPECT_TRUE(layer->gestureRecognizers().empty());
    tapOnLayer->setEnabled(true);
    touches.tap({100, 100});
    EXPECT_EQ(onLayer.states.size(), layerBefore);
    EXPECT_EQ(onRoot.states.size(), rootBefore + 2);

    // A touch that hits nothing is dropped, with all its later events.
    touches.began(5, {500, 500});
    EXPECT_FALSE(touches.isActive(5));
    touches.ended(5);
}

TEST_F(GestureTest, RemovedTargetsStopAndRecognisersOutliveTheirView)
{
    int first = 0, second = 0;
    auto tap = TapGestureRecognizer::make();
    const auto id = tap->addTarget([&](GestureRecognizer&) { ++first; });
    tap->addTarget([&](GestureRecognizer&) { ++second; });
    target->addGestureRecognizer(tap);
    touches.tap({100, 100});
    tap->removeTarget(id);
    touches.tap({100, 100});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    // The view goes away during a touch: nothing crashes, the recogniser stays usable.
    touches.began(1, {100, 100});
    target->removeFromSuperview();
    std::weak_ptr<View> gone = target;
    target.reset();
    EXPECT_TRUE(gone.expired());
    touches.ended(1);
    EXPECT_EQ(tap->view(), nullptr);
}

TEST_F(GestureTest, FingersJoiningOrLeavingAPanKeepItsTranslation)
{
    auto pan = PanGestureRecognizer::make();
    layer->addGestureRecognizer(pan);
    touches.began(1, {100, 100}, 0);
    touches.moved(1, {100, 130}, 0.01);
    EXPECT_EQ(pan->translationInView(nullptr), (Point{0, 30}));
    touches.began(2, {200, 200}, 0.02); // the centroid jumps to (150, 165)
    EXPECT_EQ(pan->translationInView(nullptr), (Point{0, 30}));
    EXPECT_EQ(pan->locationInView(nullptr), (Point{150, 165}));
    touches.moved(2, {200, 210}, 0.03); // the centroid moves 5 down
    EXPECT_EQ(pan->translationInView(nullptr), (Point{0, 35}));
    touches.ended(1, 0.04);
    EXPECT_EQ(pan->translationInView(nullptr), (Point{0, 35}));
    EXPECT_EQ(pan->state(), GestureRecognizerState::changed);
    pan->setTranslation({0, 0}, layer.get());
    touches.moved(2, {190, 210}, 0.05);
    EXPECT_EQ(pan->translationInView(layer.get()), (Point{-10, 0}));
    touches.ended(2, 0.06);
    EXPECT_EQ(pan->state(), GestureRecognizerState::possible);
}
