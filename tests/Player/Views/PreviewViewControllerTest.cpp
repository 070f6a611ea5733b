/*
 * Tests for the preview controller's registration and for the picker it hosts. The first test
 * looks up the registered preview by its file ID and checks its recorded position, name, traits,
 * and that each makeViewController call builds a new controller. The other two lay out a fresh
 * controller at given sizes and find its picker among the root view's direct subviews. They check
 * the picker's centered full-width frame, its 100 placeholder rows, how a tap moves the mark, and
 * that a closed picker stays removed.
 */
#include "MediaSelectTestSupport.h"

#include "Platform/UI/Dev/PreviewRegistry.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Player/Views/PreviewViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mediaselecttest;
using ui::Rect;

namespace {

// Searches only the root view's direct children, not deeper descendants, and returns null when
// none of them is a PlayerMediaSelectView.
std::shared_ptr<PlayerMediaSelectView> pickerOf(PreviewViewController& controller)
{
    for (const auto& subview : controller.view()->subviews())
        if (auto picker = std::dynamic_pointer_cast<PlayerMediaSelectView>(subview))
            return picker;
    return nullptr;
}

} // namespace

TEST(PreviewViewControllerTest, DefaultPreviewIsRegisteredWithThePortraitTrait)
{
    const auto all = ui::PreviewRegistry::registrations();
    const auto found = std::find_if(all.begin(), all.end(), [](const auto& r) { return r->fileID() == "VelmoraClient/Preview"; });
    // The lookup runs inside the test body, so the registration must already exist by then without
    // any code calling into the preview's file.
    ASSERT_NE(found, all.end()) << "registered before main, although nothing refers to it";
    EXPECT_EQ((*found)->line(), 12);
    EXPECT_EQ((*found)->column(), 1);
    const ui::Preview preview = (*found)->preview();
    EXPECT_EQ(preview.name(), "Default");
    EXPECT_EQ(preview.traits(), std::vector<ui::PreviewTrait>{ui::PreviewTrait::portrait});
    // Two calls must give two distinct controllers, which shows the preview's body runs on each
    // call rather than handing back a kept instance.
    auto first = preview.makeViewController();
    auto second = preview.makeViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<PreviewViewController>(first));
    EXPECT_TRUE(std::dynamic_pointer_cast<PreviewViewController>(second));
    EXPECT_NE(first, second) << "a new controller each time the body runs";
}

TEST(PreviewViewControllerTest, PickerSpansTheWidthAndIs420PointsHigh)
{
    PickerBundle bundle;
    // Portrait, landscape, and a view shorter than the picker; at 320 x 300 the expected y is (300
    // - 420) / 2 = -60, so the picker overhangs top and bottom equally.
    const ui::Size sizes[] = {{390, 844}, {844, 390}, {320, 300}};
    for (const ui::Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        auto controller = PreviewViewController::make();
        auto view = controller->view();
        view->setFrame({0, 0, size.width, size.height});
        view->layoutIfNeeded();
        auto picker = pickerOf(*controller);
        ASSERT_TRUE(picker);
        EXPECT_EQ(view->subviews().size(), 1u);
        // The picker is centered vertically at full width; for 390 x 844 that gives y = (844 -
        // 420) / 2 = 212.
        EXPECT_EQ(picker->frame(), Rect(0, (size.height - 420) / 2, size.width, 420));
    }
}

TEST(PreviewViewControllerTest, ShowsPlaceholderRowsAndClosesForGood)
{
    PickerBundle bundle;
    auto controller = PreviewViewController::make();
    auto view = controller->view();
    view->setFrame({0, 0, 390, 844});
    view->layoutIfNeeded();
    auto picker = pickerOf(*controller);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->datasource().size(), 100u);
    EXPECT_EQ(shown(*picker, 0), "abc 0");
    EXPECT_TRUE(markedModels(*picker).empty());

    ui::TouchInjector touches(view);
    touches.tap(rowCenter(*picker, 1)); // no callback is set: only the mark moves
    view->layoutIfNeeded();
    EXPECT_EQ(markedModels(*picker), std::vector<int>{1});
    // The marked row's text gains a trailing " *", so row 1 reads "abc 1 *".
    EXPECT_EQ(shown(*picker, 1), "abc 1 *");

    auto close = picker->closeButton();
    // The button's center is converted out of its own coordinates with a null target view before
    // the injector taps that point.
    touches.tap(close->convertPoint(close->bounds().center(), nullptr));
    EXPECT_EQ(picker->superview(), nullptr);
    // A forced layout pass shows the controller's layout does not add the closed picker back.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_TRUE(view->subviews().empty()) << "nothing puts it back";
}
