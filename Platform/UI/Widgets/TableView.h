#pragma once

#include "Platform/UI/Views/PanGestureRecognizer.h"
#include "Platform/UI/Views/View.h"
#include "Platform/UI/Widgets/TableViewCell.h"

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class TableView;

// A row of a section.
struct IndexPath {
    int section{0};
    int row{0};

    static IndexPath forRow(int row, int section = 0) { return {section, row}; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

// What a table shows. The table holds its data source weakly.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tableView) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
    // Usually a cell from tableView.dequeueReusableCell(identifier, indexPath), filled for the
    // row; none leaves the row empty.
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                          const IndexPath& indexPath) = 0;
};

// Told of the user's selection changes (not of the program's). Held weakly.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
};

enum class TableViewStyle { plain };
enum class TableViewCellSeparatorStyle { none, singleLine };

// A vertical list of rows of one height, scrolled by its content offset (the bounds origin).
//
// Rows are made and laid out in the layout pass for the visible height only: rows that scroll
// out of sight (and all rows at reloadData) go back to the reuse queue of their identifier,
// and the data source is asked for each row that comes into sight. dequeueReusableCell hands
// out a queued cell (after prepareForReuse) or makes one with the factory registered under
// the identifier. Counts are read at the first layout and again after reloadData.
//
// Selection: a tap on a row (a touch that lifts on the row it went down on, having moved
// no more than `tapSlop` points) selects it and tells the delegate. With single selection (the
// default) the row selected before is deselected first and the delegate told of that; a tap
// on the selected row selects it again. With multiple selection a tap on a selected row
// deselects it. reloadData clears the selection. The table shows its selection through each
// cell's rowSelected state, and reads nothing back from the cells.
//
// Scrolling: the table's own pan recogniser moves the content offset with the finger, within
// the content. Being the innermost recogniser of a drag on the table, it begins first and
// makes the pan recognisers of the table's ancestors fail, so a table scrolls also inside a
// view that pans; it cancels the row's touch, so a drag selects nothing. Main thread only.
class TableView : public View {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(TableViewCellStyle, const std::string& reuseIdentifier)>;

    static constexpr double defaultRowHeight = 44;
    static constexpr double tapSlop = 10;
    static constexpr double separatorInset = 16;

    static std::shared_ptr<TableView> make(Rect frame = {}, TableViewStyle style = TableViewStyle::plain)
    {
        auto table = View::create<TableView>(style);
        table->setFrame(frame);
        return table;
    }

    TableViewStyle style() const { return m_style; }

    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate) { m_delegate = std::move(delegate); }

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height); // positive; 44 at first

    // Cell classes by reuse identifier; a later registration replaces an earlier one.
    void registerClass(CellFactory factory, const std::string& reuseIdentifier);
    template <typename Cell>
    void registerClass(const std::string& reuseIdentifier)
    {
        registerClass(
            [](TableViewCellStyle style, const std::string& identifier) -> std::shared_ptr<TableViewCell> {
                return View::create<Cell>(style, std::optional<std::string>(identifier));
            },
            reuseIdentifier);
    }
    // A queued cell of that identifier, else a new one from its factory, else none.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);

    void reloadData();
    int numberOfSections();
    int numberOfRowsInSection(int section);

    // The cell showing a row, none when the row is not laid out on screen.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // In the table's own (content) coordinates.
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);

    // Scrolling: the content offset is the bounds origin.
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    Size contentSize();

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // Selection by the program: the delegate is not told.
    void selectRowAtIndexPath(const IndexPath& indexPath, bool animated = false);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated = false);

    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(Color color);
    // Kept for the caller; there is no scroll indicator to show.
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }
    // The recogniser that scrolls the table, attached to it when it is made.
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return m_panGestureRecognizer; }

    void layoutSubviews() override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

protected:
    explicit TableView(TableViewStyle style = TableViewStyle::plain);
    void build() override;

private:
    void loadCountsIfNeeded();
    int totalRows();
    std::optional<IndexPath> indexPathForGlobalRow(int row);
    int globalRow(const IndexPath& indexPath);
    bool isValid(const IndexPath& indexPath);
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void setCellSelected(const IndexPath& indexPath, bool selected);
    void tapRow(const IndexPath& indexPath);
    void clearTouch();
    void handlePan(PanGestureRecognizer& pan);

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_delegate;
    double m_rowHeight{defaultRowHeight};
    std::map<std::string, CellFactory> m_factories;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reuseQueues;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::vector<std::shared_ptr<View>> m_separators;
    bool m_needsReload{true};
    std::vector<int> m_rowCounts;
    std::set<IndexPath> m_selected;
    bool m_allowsSelection{true};
    bool m_allowsMultipleSelection{false};
    TableViewCellSeparatorStyle m_separatorStyle{TableViewCellSeparatorStyle::singleLine};
    Color m_separatorColor{Color::fromRGB(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.29)};
    bool m_showsVerticalScrollIndicator{true};

    std::shared_ptr<PanGestureRecognizer> m_panGestureRecognizer;
    Point m_offsetAtPanStart;

    // The touch being followed: where it went down (root coordinates) and on which row (none
    // once it has moved too far to be a tap).
    std::optional<int> m_touchId;
    Point m_touchStart;
    std::optional<IndexPath> m_touchRow;
};

} // namespace ui
