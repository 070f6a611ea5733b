/*
 * Checks that the table view makes cells only for rows in sight and reuses them as it scrolls and
 * reloads, turns taps into select and deselect calls to its delegate, shares drags with a pan
 * recogniser around it, copes without a cell class or data source, and draws separators and row
 * text. Rows is both data source and delegate: it reports a row count, fills dequeued cells with
 * "row N" and logs each selection callback. The Fixture places a table three rows high at y 10 in
 * a root, registers RowCell through a factory that counts the cells it makes, and lays the table
 * out at once, so each test starts with rows 0 to 2 in cells. rowCenter gives root coordinates for
 * the TouchInjector.
 */
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Widgets/Label.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Widgets/TableView.h"
#include "Platform/UI/Views/TouchInjector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

// The same identifier is used to register the cell class and to dequeue cells.
const std::string identifier = "Row";

// A cell class of its own, as a table's client registers one.
class RowCell : public TableViewCell {
protected:
    // The constructor is protected; cells come from View::create in the Fixture's factory.
    RowCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
        : TableViewCell(style, std::move(reuseIdentifier)) {}

public:
    void prepareForReuse() override
    {
        TableViewCell::prepareForReuse();
        // Counts the times the table recycled this cell for another row, after the base class has
        // reset it.
        ++reuses;
    }
    int reuses{0};
};

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int tableViewNumberOfRowsInSection(TableView&, int) override { return count; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        ++asked;
        // Can return null when no class is registered under the identifier; the null is handed
        // back as is and that row gets no cell.
        auto cell = table.dequeueReusableCell(identifier, indexPath);
        if (cell)
            cell->textLabel()->setText("row " + std::to_string(indexPath.row));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath) override
    {
        log.push_back("select " + std::to_string(indexPath.row));
        // Reloading inside the callback is the case SelectionEdgeCases exercises.
        if (reloadOnSelect)
            table.reloadData();
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& indexPath) override
    {
        log.push_back("deselect " + std::to_string(indexPath.row));
    }
    // 100 rows at the default 44-point height make the 4400-point content the tests expect.
    int count{100};
    int asked{0};
    bool reloadOnSelect{false};
    std::vector<std::string> log;
};

// A table three rows high on a root, with 100 rows of its own cell class.
struct Fixture {
    Fixture()
    {
        root->setFrame({0, 0, 320, 300});
        root->addSubview(table);
        table->registerClass<RowCell>(identifier);
        // This factory replaces the class registered just before; the made counts in the tests
        // show that it is the one the table calls.
        table->registerClass(
            [this](TableViewCellStyle style, const std::string& id) {
                ++made;
                return View::create<RowCell>(style, std::optional<std::string>(id));
            },
            identifier);
        // The Fixture's shared_ptr is what keeps rows alive; resetting it leaves the table without
        // a data source.
        table->setDataSource(rows);
        table->setDelegate(rows);
        // Laying out here makes the first three cells before any test looks at the table.
        table->layoutIfNeeded();
    }
    std::string textOf(int row) const
    {
        auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(row));
        // "none" marks a cell without text, "no cell" a row that has no cell.
        return cell ? cell->textLabel()->text().value_or("none") : "no cell";
    }
    Point rowCenter(int row) const // root coordinates
    {
        const Rect r = table->rectForRowAtIndexPath(IndexPath::forRow(row));
        // The table sits at y 10, so unscrolled row 0, whose rect is (0, 0, 320, 44), has its
        // centre at (160, 32) in the root.
        return table->convertPoint(r.center(), nullptr);
    }
    std::shared_ptr<View> root = View::make();
    // Three rows of 44 make the table 132 high, covering y 10 to 142 in the root.
    std::shared_ptr<TableView> table = TableView::make({0, 10, 320, 3 * TableView::defaultRowHeight});
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    int made{0};
};

std::vector<int> visibleRows(TableView& table)
{
    std::vector<int> rows;
    for (const IndexPath& indexPath : table.indexPathsForVisibleRows())
        rows.push_back(indexPath.row);
    return rows;
}

} // namespace

TEST(TableViewTest, LaysOutOnlyTheRowsInSight)
{
    Fixture f;
    EXPECT_EQ(f.table->numberOfRowsInSection(0), 100);
    EXPECT_EQ(f.table->contentSize().height, 4400);
    EXPECT_EQ(visibleRows(*f.table), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.made, 3);
    EXPECT_FALSE(f.table->needsLayout()) << "the layout settles";
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(f.table->cellForRowAtIndexPath(IndexPath::forRow(row))->frame(), Rect(0, row * 44.0, 320, 44));
        EXPECT_EQ(f.textOf(row), "row " + std::to_string(row));
    }
    // Rows 0 and 3 are each half in sight: content y 22 to 154 touches rows 0 to 3.
    f.table->setContentOffset({0, 22}); // half a row scrolled: four rows partly in sight
    f.table->layoutIfNeeded();
    EXPECT_EQ(visibleRows(*f.table), (std::vector<int>{0, 1, 2, 3}));
    // Content y 72 falls in row 1, which covers 44 to 88.
    EXPECT_EQ(f.table->indexPathForRowAtPoint({10, 22 + 50})->row, 1); // content coordinates
}

TEST(TableViewTest, ReusedCellsShowTheirNewRows)
{
    Fixture f;
    const auto first = f.table->visibleCells();
    // 440 is row 10 times 44, so exactly rows 10 to 12 fill the 132-point view.
    f.table->setContentOffset({0, 440}); // rows 10 to 12
    f.table->layoutIfNeeded();
    EXPECT_EQ(visibleRows(*f.table), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(f.made, 3) << "no new cells: the ones that scrolled away came back";
    for (int row = 10; row <= 12; ++row) {
        auto cell = f.table->cellForRowAtIndexPath(IndexPath::forRow(row));
        EXPECT_NE(std::find(first.begin(), first.end(), cell), first.end());
        EXPECT_EQ(f.textOf(row), "row " + std::to_string(row));
        EXPECT_EQ(std::static_pointer_cast<RowCell>(cell)->reuses, 1);
        EXPECT_EQ(cell->superview(), f.table);
    }

    struct Case {
        int count;
        std::vector<int> visible;
    };
    // With 1 row only row 0 shows, with 0 none, and with 5 only the three that fit.
    const Case reloads[] = {{1, {0}}, {0, {}}, {5, {0, 1, 2}}};
    for (const Case& c : reloads) {
        SCOPED_TRACE(c.count);
        f.rows->count = c.count;
        f.table->setContentOffset({0, 0});
        f.table->reloadData();
        f.table->layoutIfNeeded();
        EXPECT_EQ(visibleRows(*f.table), c.visible);
        for (int row : c.visible)
            EXPECT_EQ(f.textOf(row), "row " + std::to_string(row));
    }
    // Even after three reloads no cell beyond the first three has been made.
    EXPECT_EQ(f.made, 3);
    // Cells that left the table are no longer among its subviews.
    int cellsInTable = 0;
    for (const auto& subview : f.table->subviews())
        cellsInTable += std::dynamic_pointer_cast<TableViewCell>(subview) != nullptr;
    // After the last reload three rows are in sight, so exactly three cells remain among the
    // subviews.
    EXPECT_EQ(cellsInTable, 3);
}

TEST(TableViewTest, TapsSelectAndDeselectRows)
{
    struct Case {
        const char* name;
        bool multiple;
        std::vector<int> taps;
        std::vector<std::string> log;
        std::vector<int> selected;
    };
    // With single selection a tap on a new row first deselects the old one, and a tap on the
    // selected row selects it again without a deselect. With multiple selection a second tap on
    // row 0 deselects it.
    const Case cases[] = {
        {"one tap", false, {1}, {"select 1"}, {1}},
        {"another row deselects the first", false, {1, 2}, {"select 1", "deselect 1", "select 2"}, {2}},
        {"the selected row again", false, {2, 2}, {"select 2", "select 2"}, {2}},
        {"multiple", true, {0, 2, 0}, {"select 0", "select 2", "deselect 0"}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.table->setAllowsMultipleSelection(c.multiple);
        TouchInjector touches(f.root);
        for (int row : c.taps)
            touches.tap(f.rowCenter(row));
        EXPECT_EQ(f.rows->log, c.log);
        std::vector<int> selected;
        for (const IndexPath& indexPath : f.table->indexPathsForSelectedRows())
            selected.push_back(indexPath.row);
        EXPECT_EQ(selected, c.selected);
        for (int row = 0; row < 3; ++row) {
            const bool isSelected = std::find(selected.begin(), selected.end(), row) != selected.end();
            EXPECT_EQ(f.table->cellForRowAtIndexPath(IndexPath::forRow(row))->isRowSelected(), isSelected) << row;
            // Highlighting lasts only while the finger is down, so no row is still highlighted
            // after its tap.
            EXPECT_FALSE(f.table->cellForRowAtIndexPath(IndexPath::forRow(row))->isHighlighted()) << row;
        }
    }
}

TEST(TableViewTest, SelectionEdgeCases)
{
    {
        Fixture f; // a finger that lifts on another row, or drags, selects nothing; a drag scrolls
        TouchInjector touches(f.root);
        const Point start = f.rowCenter(0); // before the table scrolls
        touches.began(1, start);
        EXPECT_TRUE(f.table->cellForRowAtIndexPath(IndexPath::forRow(0))->isHighlighted());
        touches.moved(1, start + Point{0, -30});
        touches.ended(1, start + Point{0, -30});
        EXPECT_TRUE(f.rows->log.empty());
        // The 30-point move is read as a drag, so it scrolls the table by 30 instead of selecting
        // row 0.
        EXPECT_EQ(f.table->contentOffset().y, 30);
        touches.drag({100, 100}, {100, -9000}, 4, 0, 0.01); // stops at the end of the content
        // However far the drag, the offset stops at content height minus view height: 4400 - 132 =
        // 4268.
        EXPECT_EQ(f.table->contentOffset().y, 4400 - 132);
        EXPECT_TRUE(f.rows->log.empty());
    }
    {
        Fixture f; // a delegate that reloads in its callback, as a picker does
        f.rows->reloadOnSelect = true;
        TouchInjector touches(f.root);
        touches.tap(f.rowCenter(1));
        touches.tap(f.rowCenter(2));
        // No "deselect 1": the reload in the first callback already cleared the selection.
        EXPECT_EQ(f.rows->log, (std::vector<std::string>{"select 1", "select 2"}));
        EXPECT_EQ(f.table->indexPathForSelectedRow(), std::nullopt);
        f.table->layoutIfNeeded();
        EXPECT_EQ(f.textOf(2), "row 2");
    }
    {
        Fixture f; // the program's selection tells nobody; no selection allowed means none
        f.table->selectRowAtIndexPath(IndexPath::forRow(1));
        // An index past the 100 rows is ignored and the selection of row 1 stays.
        f.table->selectRowAtIndexPath(IndexPath::forRow(500)); // no such row
        EXPECT_EQ(f.table->indexPathForSelectedRow(), IndexPath::forRow(1));
        // Turning selection off clears the current selection, and taps afterwards reach no
        // delegate.
        f.table->setAllowsSelection(false);
        EXPECT_EQ(f.table->indexPathForSelectedRow(), std::nullopt);
        TouchInjector touches(f.root);
        touches.tap(f.rowCenter(0));
        EXPECT_TRUE(f.rows->log.empty());
    }
}

TEST(TableViewTest, ScrollsInsideAViewThatPans)
{
    // The table's own recogniser is the innermost one: it wins a drag over the table, and the
    // pan of the view around it never begins; elsewhere that pan is the one that moves.
    struct Case {
        const char* name;
        Point from;
        Point to;
        double offset;
        std::vector<GestureRecognizerState> outerStates;
    };
    using S = GestureRecognizerState;
    const Case cases[] = {
        {"a drag over the table scrolls it", {100, 130}, {100, -70}, 200, {}},
        {"a drag below the table pans", {100, 250}, {100, 50}, 0, {S::began, S::changed, S::ended}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::vector<GestureRecognizerState> outer;
        f.root->addGestureRecognizer(PanGestureRecognizer::make([&](GestureRecognizer& r) {
            // Only changes of state are kept, so many changed calls appear as one entry.
            if (outer.empty() || outer.back() != r.state())
                outer.push_back(r.state());
        }));
        TouchInjector touches(f.root);
        touches.drag(c.from, c.to, 10, 0, 0.01);
        EXPECT_EQ(f.table->contentOffset().y, c.offset);
        EXPECT_EQ(outer, c.outerStates);
        EXPECT_TRUE(f.rows->log.empty()) << "a drag selects nothing";
    }
    {
        Fixture f; // a tap on a row still selects it; the drag that follows unhighlights
        f.root->addGestureRecognizer(PanGestureRecognizer::make());
        TouchInjector touches(f.root);
        touches.tap(f.rowCenter(1));
        EXPECT_EQ(f.rows->log, std::vector<std::string>{"select 1"});
        touches.began(2, f.rowCenter(2));
        EXPECT_TRUE(f.table->cellForRowAtIndexPath(IndexPath::forRow(2))->isHighlighted());
        touches.moved(2, f.rowCenter(2) + Point{0, -20});
        EXPECT_FALSE(f.table->cellForRowAtIndexPath(IndexPath::forRow(2))->isHighlighted());
        touches.ended(2);
        // The 20-point move scrolls the table by 20 and selects nothing.
        EXPECT_EQ(f.table->contentOffset().y, 20);
        EXPECT_EQ(f.rows->log, std::vector<std::string>{"select 1"});
    }
}

TEST(TableViewTest, MissingDataSourceOrCellClassLeavesRowsEmpty)
{
    Fixture f;
    // Registering null removes the factory, so dequeueReusableCell can only hand back cells
    // already queued.
    f.table->registerClass(nullptr, identifier); // no class under the identifier any more
    f.table->setContentOffset({0, 22});
    f.table->reloadData();
    f.table->layoutIfNeeded();
    // Four rows in sight, three queued cells: the fourth row stays empty.
    EXPECT_EQ(visibleRows(*f.table), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.textOf(2), "row 2");
    EXPECT_EQ(f.textOf(3), "no cell");
    EXPECT_EQ(f.table->dequeueReusableCellWithIdentifier("unknown"), nullptr);

    f.rows.reset(); // the table holds its data source weakly
    f.table->reloadData();
    f.table->layoutIfNeeded();
    // With its data source gone the table reports no sections and keeps no cells.
    EXPECT_EQ(f.table->numberOfSections(), 0);
    EXPECT_TRUE(f.table->visibleCells().empty());
    TouchInjector touches(f.root);
    // The tap lands on a table with no sections, and the test expects it to run through without
    // any callback.
    touches.tap({100, 30});
}

TEST(TableViewTest, DrawsTheRowsInSight)
{
    Fixture f;
    f.table->setSeparatorColor(Color::fromRGB(1, 0, 0));
    auto image = Snapshot::image(*f.table, 1);
    ASSERT_TRUE(image);
    // A separator line under each row, inset from the left.
    for (int row = 0; row < 3; ++row) {
        // Each separator lies in the last pixel row of its 44-point band: y 43, 87 and 131.
        const int y = (row + 1) * 44 - 1;
        EXPECT_GT(image->colorAt(200, y).red, 0.9) << row;
        EXPECT_LT(image->colorAt(200, y).green, 0.6) << row;
        // The inset leaves x 5 in the background colour, white here.
        EXPECT_EQ(image->colorAt(5, y), Color::white()) << row;
    }
    // Each row's text is drawn in the row's own band.
    for (int row = 0; row < 3; ++row) {
        bool inked = false;
        // x 16 to 80 and rows 5 to 38 of each band stay inside the text area of that row, so ink
        // found there belongs to that row's label.
        for (int x = 16; x < 80 && !inked; ++x)
            for (int y = row * 44 + 5; y < row * 44 + 39; ++y)
                inked = inked || image->colorAt(x, y).red < 0.5;
        EXPECT_TRUE(inked) << row;
    }
}
