/*
 * Drives PlayerMediaSelectView with real injected taps and layout passes. Each test builds a
 * Fixture: a 400-point root holding the picker, laid out three rows high, with a callback that
 * records each chosen model and a snapshot of the marks taken at the moment of the callback.
 * setRows builds item models from texts and marked indices, hands them to the picker, reloads and
 * lays out; tapRow taps the centre of a row. The tests cover the built panel and its placeholder
 * rows, a tap moving the single mark before the report, reused row views, the table's own
 * selection never setting a mark, dismissal, and rows replaced without a reload.
 */
#include "MediaSelectTestSupport.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Player/Views/PlayerMediaSelectItemModel.h"

#include <gtest/gtest.h>

using namespace mediaselecttest;
using ui::IndexPath;
using ui::Point;
using ui::Rect;

namespace {

using Rows = PlayerMediaSelectView::Rows;

// A picker three rows high (28 points of header, 3 x 44 of list) on a root, laid out.
struct Fixture {
    // Sets the root's frame first, then adds and frames the picker, and lays out last so that the
    // rows exist before any test looks at them.
    Fixture()
    {
        root->setFrame({0, 0, 400, 400});
        root->addSubview(picker);
        // 28 points of header and three rows: 28 + 3 × 44 = 160 points high.
        picker->setFrame({20, 30, 300, 28 + 3 * ui::TableView::defaultRowHeight});
        // The snapshot lets a test tell whether the marks had already moved when the callback ran.
        picker->setOnSelectCallback([this](const std::shared_ptr<PlayerMediaSelectItemModel>& model) {
            chosen.push_back(model);
            marksAtCallback = markedModels(*picker);
        });
        root->layoutIfNeeded();
    }
    // marked holds row indices: row i is marked if i appears in it, and indices past the end are
    // ignored.
    void setRows(std::vector<std::string> texts, std::vector<int> marked = {})
    {
        Rows rows;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            auto model = PlayerMediaSelectItemModel::make();
            model->setItem(texts[i]);
            model->setIsSelected(std::find(marked.begin(), marked.end(), static_cast<int>(i)) != marked.end());
            rows.push_back(model);
        }
        // The table counts rows only on reloadData, so setting the datasource alone would leave
        // the old count.
        picker->setDatasource(rows);
        picker->reloadData();
        root->layoutIfNeeded();
    }
    void tapRow(int row)
    {
        // Taps the row's centre in the root's coordinates, then lays out so that the redrawn rows
        // are in place.
        ui::TouchInjector(root).tap(rowCenter(*picker, row));
        root->layoutIfNeeded();
    }

    // Members are built in the order they are declared, so the bundle is ready before the picker
    // is built.
    PickerBundle bundle; // before the picker, which reads its close image when built
    std::shared_ptr<ui::View> root = ui::View::make();
    std::shared_ptr<PlayerMediaSelectView> picker = PlayerMediaSelectView::make();
    std::vector<std::shared_ptr<PlayerMediaSelectItemModel>> chosen;
    std::vector<int> marksAtCallback;
};

} // namespace

TEST(PlayerMediaSelectViewTest, BuildsThePanelWithPlaceholderRows)
{
    Fixture f;
    const auto& rows = f.picker->datasource();
    // A fresh picker already holds 100 placeholder rows, "abc 0" to "abc 99", none of them marked.
    ASSERT_EQ(rows.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)]->itemDescription(), "abc " + std::to_string(i));
        EXPECT_FALSE(rows[static_cast<std::size_t>(i)]->isSelected());
    }
    EXPECT_EQ(f.picker->tableView()->numberOfRowsInSection(0), 100);
    EXPECT_EQ(shown(*f.picker, 0), "abc 0");
    EXPECT_EQ(shown(*f.picker, 2), "abc 2");
    // 97 × 44 scrolls rows 97 to 99 into the three-row list, so the last row is in sight.
    f.picker->tableView()->setContentOffset({0, 97 * 44.0});
    f.root->layoutIfNeeded();
    EXPECT_EQ(shown(*f.picker, 99), "abc 99");
    f.picker->tableView()->setContentOffset({0, 0});
    f.root->layoutIfNeeded();

    // The panel: translucent black, rounded, clipping; close button under the list.
    EXPECT_EQ(f.picker->backgroundColor(), ui::Color::fromRGB(0, 0, 0, 0.4));
    EXPECT_EQ(f.picker->layer()->cornerRadius(), 6);
    EXPECT_TRUE(f.picker->clipsToBounds());
    ASSERT_EQ(f.picker->subviews().size(), 2u);
    EXPECT_EQ(f.picker->subviews()[0], f.picker->closeButton());
    EXPECT_EQ(f.picker->subviews()[1], f.picker->tableView());
    // A 20-point button 4 points in from the right edge: 300 − 24 = 276.
    EXPECT_EQ(f.picker->closeButton()->frame(), Rect(300 - 24, 4, 20, 20));
    // Below the 28-point header, 300 wide and 3 × 44 = 132 high.
    EXPECT_EQ(f.picker->tableView()->frame(), Rect(0, 28, 300, 132));
    EXPECT_FALSE(f.picker->tableView()->showsVerticalScrollIndicator());
    ASSERT_TRUE(f.picker->closeButton()->image());
    EXPECT_EQ(f.picker->closeButton()->image()->colorAt(1, 1), ui::Color::white()) << "tinted white";

    // A row: check mark 8 in from the left, centred; text to its right, white, 16 points.
    auto row = rowView(*f.picker, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(row->iconView()->superview(), row);
    EXPECT_EQ(row->labelView()->superview(), row);
    // An 18-point icon centred in a 44-point row: (44 − 18) / 2 = 13.
    EXPECT_EQ(row->iconView()->frame(), Rect(8, 13, 18, 18));
    const Rect label = row->labelView()->frame();
    // The label runs from 32 (8 + 18 + 6) to 294 (6 in from the right) and is centred at 22, half
    // the row's height.
    EXPECT_DOUBLE_EQ(label.minX(), 32);
    EXPECT_DOUBLE_EQ(label.maxX(), 294);
    EXPECT_DOUBLE_EQ(label.center().y, 22);
    EXPECT_EQ(row->labelView()->textColor(), ui::Color::white());
    EXPECT_EQ(row->labelView()->font().pointSize(), 16);
}

TEST(PlayerMediaSelectViewTest, ChoosingARowMovesTheMarkAndReportsIt)
{
    struct Case {
        const char* name;
        std::vector<int> markedBefore;
        int tapped;
    };
    const Case cases[] = {
        {"nothing marked", {}, 1},
        {"another row marked", {0}, 2},
        {"the marked row again", {2}, 2},
        {"several marked: all cleared", {0, 1, 2}, 1},
    };
    // A new Fixture for each case, so no marks or recorded choices carry over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.setRows({"a", "b", "c"}, c.markedBefore);
        const auto expectedModel = f.picker->datasource()[static_cast<std::size_t>(c.tapped)];
        f.tapRow(c.tapped);

        // Only the tapped row stays marked, whatever was marked before.
        EXPECT_EQ(markedModels(*f.picker), std::vector<int>{c.tapped});
        ASSERT_EQ(f.chosen.size(), 1u);
        EXPECT_EQ(f.chosen[0], expectedModel) << "the shared model itself";
        EXPECT_EQ(f.marksAtCallback, std::vector<int>{c.tapped}) << "marks moved before the callback";
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(shown(*f.picker, row), std::string(1, static_cast<char>('a' + row)) + (row == c.tapped ? " *" : ""));
        EXPECT_EQ(f.picker->superview(), f.root) << "the panel stays";
        // The reload after the tap leaves no row selected in the table.
        EXPECT_EQ(f.picker->tableView()->indexPathForSelectedRow(), std::nullopt) << "reloaded";
    }
    {
        Fixture f; // no callback: the mark still moves, nothing is reported
        f.picker->setOnSelectCallback(nullptr);
        f.setRows({"a", "b"}, {0});
        f.tapRow(1);
        EXPECT_EQ(markedModels(*f.picker), std::vector<int>{1});
        EXPECT_EQ(shown(*f.picker, 1), "b *");
        EXPECT_EQ(shown(*f.picker, 0), "a");
    }
}

TEST(PlayerMediaSelectViewTest, ReusedRowsShowTheirOwnRowOnly)
{
    Fixture f;
    // Marks are set on the models directly, so the reload is what shows them.
    f.picker->datasource()[0]->setIsSelected(true);
    f.picker->datasource()[11]->setIsSelected(true);
    f.picker->reloadData();
    f.root->layoutIfNeeded();
    const auto first = f.picker->tableView()->visibleCells();
    EXPECT_EQ(shown(*f.picker, 0), "abc 0 *");

    f.picker->tableView()->setContentOffset({0, 10 * 44.0}); // rows 10 to 12, on the same row views
    f.root->layoutIfNeeded();
    for (int row = 10; row <= 12; ++row) {
        auto view = rowView(*f.picker, row);
        ASSERT_TRUE(view);
        EXPECT_NE(std::find(first.begin(), first.end(), view), first.end()) << row;
        // Only row 11 shows the mark, so a row view reused from row 0 no longer shows row 0's "
        // *".
        EXPECT_EQ(shown(*f.picker, row), "abc " + std::to_string(row) + (row == 11 ? " *" : "")) << row;
    }
    f.picker->tableView()->setContentOffset({0, 0});
    f.root->layoutIfNeeded();
    EXPECT_EQ(shown(*f.picker, 0), "abc 0 *");
    EXPECT_EQ(shown(*f.picker, 1), "abc 1");
}

TEST(PlayerMediaSelectViewTest, TheTablesOwnSelectionNeverDrivesTheMark)
{
    Fixture f;
    f.setRows({"a", "b", "c"}, {2});
    auto table = f.picker->tableView();
    table->selectRowAtIndexPath(IndexPath::forRow(0)); // the program's selection: no delegate call
    f.root->setNeedsLayout();
    f.root->layoutIfNeeded(); // the table sets each row's selection again
    // A fresh layout gives row 0 the table's selection without marking it, and row 2 keeps its
    // mark without being selected.
    EXPECT_TRUE(rowView(*f.picker, 0)->isRowSelected());
    EXPECT_EQ(shown(*f.picker, 0), "a") << "selected by the table, not marked";
    EXPECT_FALSE(rowView(*f.picker, 2)->isRowSelected());
    EXPECT_EQ(shown(*f.picker, 2), "c *") << "marked, not selected by the table";
    // A selection made by the program calls nothing, so no choice is reported.
    EXPECT_TRUE(f.chosen.empty());
}

TEST(PlayerMediaSelectViewTest, CloseButtonAndDismiss)
{
    {
        Fixture f; // an empty list: no rows, and the close button still removes the panel
        f.setRows({});
        EXPECT_TRUE(f.picker->tableView()->visibleCells().empty());
        const Point close = f.picker->closeButton()->convertPoint(f.picker->closeButton()->bounds().center(), nullptr);
        ui::TouchInjector(f.root).tap(close);
        // The close button takes the panel off the root even with no rows, and nothing is
        // reported.
        EXPECT_EQ(f.picker->superview(), nullptr);
        EXPECT_TRUE(f.chosen.empty());
    }
    {
        Fixture f; // rows and callback outlast a dismissal; dismiss without a superview does nothing
        f.setRows({"a", "b"}, {1});
        f.picker->dismiss();
        EXPECT_EQ(f.picker->superview(), nullptr);
        // A second dismiss, with no superview left, changes nothing.
        EXPECT_NO_FATAL_FAILURE(f.picker->dismiss());
        EXPECT_EQ(f.picker->datasource().size(), 2u);
        f.root->addSubview(f.picker);
        f.root->layoutIfNeeded();
        // Once the panel is back on the root, its kept rows and callback work as before.
        f.tapRow(0);
        EXPECT_EQ(f.chosen.size(), 1u);
        EXPECT_EQ(markedModels(*f.picker), std::vector<int>{0});
    }
}

TEST(PlayerMediaSelectViewTest, RowTextIsTheItemsDescription)
{
    PlayerTrackModel track;
    track.setID("3");
    track.setLang("eng");
    track.setTitle("Commentary");
    struct Case {
        const char* name;
        PlayerMediaSelectItemModel::Item item;
        std::string text;
    };
    // A track shows its description, a text shows as it is, and no item shows as an empty string.
    const Case cases[] = {
        {"a track", track, track.description()},
        {"a text", std::string("abc 7"), "abc 7"},
        {"no item", std::monostate{}, ""},
    };
    Fixture f;
    Rows rows;
    for (const Case& c : cases) {
        auto model = PlayerMediaSelectItemModel::make();
        model->setItem(c.item);
        rows.push_back(model);
    }
    f.picker->setDatasource(rows);
    f.picker->reloadData();
    f.root->layoutIfNeeded();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rows[static_cast<std::size_t>(i)]->itemDescription(), cases[i].text);
        EXPECT_EQ(shown(*f.picker, i), cases[i].text);
    }
    ASSERT_TRUE(rows[0]->track());
    EXPECT_EQ(rows[0]->track()->ID(), "3");
    // track() is set only for track items; a text item gives nullptr.
    EXPECT_EQ(rows[1]->track(), nullptr);
}

TEST(PlayerMediaSelectViewTest, RowsReplacedWithoutAReloadAreNotReadPastTheEnd)
{
    Fixture f;
    foundation::Log::Capture log;
    f.setRows({"a", "b", "c", "d", "e"});
    f.picker->setDatasource(Rows{f.picker->datasource()[0]}); // the table still counts five rows
    f.picker->tableView()->setContentOffset({0, 2 * 44.0}); // rows 3 and 4 come into sight
    f.root->layoutIfNeeded();
    // A row past the end of the datasource shows "no row" and does not read the models.
    EXPECT_EQ(shown(*f.picker, 3), "no row");
    f.tapRow(4);
    // A tap on a missing row reports nothing.
    EXPECT_TRUE(f.chosen.empty());
    EXPECT_FALSE(log.lines().empty()) << "the missing rows are named in the log";
    f.picker->tableView()->setContentOffset({0, 0});
    f.root->layoutIfNeeded();
    // By the end, the table counts the one row that is left.
    EXPECT_EQ(f.picker->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(shown(*f.picker, 0), "a");
}
