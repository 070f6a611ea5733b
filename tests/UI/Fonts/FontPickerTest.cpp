/*
 * Drives the font picker controller through its pick and cancel calls and through taps injected
 * into a shown window, with a delegate that records what it is told. The picker is made only
 * through make(), which the static_assert enforces at compile time. Tests that present or dismiss
 * with animation use a manual clock, so a dismissal finishes only when the test advances time past
 * the transition duration.
 */
#include "Support/ControllerTestSupport.h"

#include "Platform/UI/Fonts/FontPickerViewController.h"
#include "Platform/UI/Controllers/NavigationController.h"
#include "Platform/UI/Widgets/TableView.h"
#include "Platform/UI/Views/TouchInjector.h"

#include <algorithm>
#include <type_traits>

// std::is_constructible_v is false when no public constructor takes the configuration, so a public
// constructor would break the build here rather than fail at run time.
static_assert(!std::is_constructible_v<ui::FontPickerViewController, ui::FontPickerViewControllerConfiguration>,
              "the picker comes only from make()");

using namespace controllertest;
using ui::FontPickerViewController;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// An empty subclass, so the TEST_F bodies below run with ControllerTest's setup and teardown.
class FontPickerTest : public ControllerTest {};

// Notes each pick's PostScript name; dismisses the picker on cancel.
class PickerDelegate : public ui::FontPickerViewControllerDelegate {
public:
    void fontPickerViewControllerDidPickFont(FontPickerViewController& picker) override
    {
        const auto& selected = picker.selectedFontDescriptor();
        picks.push_back(selected && selected->postscriptName() ? *selected->postscriptName() : "<none>");
    }
    void fontPickerViewControllerDidCancel(FontPickerViewController& picker) override
    {
        ++cancels;
        // Closing is left to the delegate; the presentation test shows the picker stays presented
        // after a pick and is removed only once this dismissal finishes.
        picker.dismissViewController(true);
    }
    std::vector<std::string> picks;
    int cancels{0};
};

} // namespace

TEST_F(FontPickerTest, PicksOfFamiliesAndFaces)
{
    struct Case {
        bool includeFaces;
        std::string item;
        std::string postscriptName;
        std::string offeredOnlyTheOtherWay;
    };
    // With includeFaces false the items are family names and a face name is refused; with it true
    // the items are face PostScript names and the family name is refused. Both items resolve to
    // the same family.
    for (const Case& c : {Case{false, "DejaVu Sans", "DejaVuSans", "DejaVuSans-Bold"},
                          Case{true, "DejaVuSans-Bold", "DejaVuSans-Bold", "DejaVu Sans"}}) {
        SCOPED_TRACE(c.item);
        auto picker = FontPickerViewController::make({.includeFaces = c.includeFaces});
        auto delegate = std::make_shared<PickerDelegate>();
        picker->setDelegate(delegate);
        EXPECT_THAT(picker->items(), Contains(c.item));
        EXPECT_FALSE(picker->selectedFontDescriptor());

        EXPECT_TRUE(picker->pick(c.item));
        ASSERT_TRUE(picker->selectedFontDescriptor());
        EXPECT_EQ(picker->selectedFontDescriptor()->familyName(), "DejaVu Sans");
        // Refused picks return false and never reach the delegate, so the two successful picks of
        // the same item give exactly two recorded calls.
        EXPECT_FALSE(picker->pick(c.offeredOnlyTheOtherWay));
        EXPECT_FALSE(picker->pick("No Such Font 4711"));
        EXPECT_TRUE(picker->pick(c.item));
        EXPECT_THAT(delegate->picks, ElementsAre(c.postscriptName, c.postscriptName)) << "one call per pick";
    }
}

TEST_F(FontPickerTest, PresentedPickerStaysUntilTheDelegateDismissesItOnCancel)
{
    dispatch::ScopedManualClock clock;
    auto nav = ui::NavigationController::make(ui::ViewController::make());
    auto window = showWindow(nav);
    auto picker = FontPickerViewController::make();
    auto delegate = std::make_shared<PickerDelegate>();
    picker->setDelegate(delegate);
    nav->presentViewController(picker, false);

    picker->pick(ui::FontDescriptor(std::nullopt, "Nameless"));
    EXPECT_THAT(delegate->picks, ElementsAre("<none>"));
    EXPECT_EQ(nav->presentedViewController(), picker) << "a pick does not close the picker";

    picker->cancel();
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_EQ(nav->presentedViewController(), picker) << "dismissal under way";
    // Cancel only starts an animated dismissal; advancing the manual clock just past
    // transitionDuration lets it complete.
    clock.advance(ui::ViewController::transitionDuration + 0.01);
    EXPECT_EQ(nav->presentedViewController(), nullptr);

    // Without a delegate nothing is told and nothing breaks.
    delegate.reset();
    // Once the test's delegate is released, a pick still succeeds and cancel must return without
    // crashing.
    EXPECT_TRUE(picker->pick("DejaVu Sans"));
    picker->cancel();
}

TEST_F(FontPickerTest, TapsOnItsViewPickAndCancel)
{
    auto root = ui::ViewController::make();
    auto window = showWindow(root);
    auto picker = FontPickerViewController::make();
    auto delegate = std::make_shared<PickerDelegate>();
    picker->setDelegate(delegate);
    // Full-screen style and the layout pass after presenting give the table its final frame before
    // any row position is read.
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::fullScreen);
    root->presentViewController(picker, false);
    window->layoutIfNeeded();

    const auto& items = picker->items();
    const auto dejavu = std::find(items.begin(), items.end(), "DejaVu Sans");
    ASSERT_NE(dejavu, items.end());
    const int row = static_cast<int>(dejavu - items.begin());
    auto table = picker->tableView();
    const ui::Rect rowRect = table->rectForRowAtIndexPath(ui::IndexPath::forRow(row));
    // Scrolling so the row starts at the table's top brings it into view; the second layout pass
    // applies that offset before the row's rect is converted to window coordinates for the tap.
    table->setContentOffset({0, rowRect.minY()});
    window->layoutIfNeeded();
    const ui::Rect onScreen = table->convertRect(rowRect, window.get());
    window->touchInjector().tap(onScreen.center());
    EXPECT_THAT(delegate->picks, ElementsAre("DejaVuSans"));

    // The button's own bounds converted into the window give a tap point on its centre.
    const ui::Rect cancel = picker->cancelButton()->convertRect(picker->cancelButton()->bounds(), window.get());
    window->touchInjector().tap(cancel.center());
    EXPECT_EQ(delegate->cancels, 1);
}
