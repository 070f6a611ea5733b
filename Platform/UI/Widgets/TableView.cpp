/*
 * Runs the table's row cycle: row counts are read lazily from the data source into m_rowCounts,
 * and a row is addressed either as (section, row) or as one flat global row number. Because every
 * row has the same height, geometry is plain arithmetic: a row's rect is its global row times
 * m_rowHeight. layoutSubviews maps the visible bounds to global rows, sends cells that are no
 * longer wanted back to their reuse queues, and asks the data source for the rest. Selection is
 * kept in m_selected and pushed to the cells. Taps reach tapRow through the touch handlers, and
 * the pan recogniser scrolls by moving the bounds origin, which triggers layout again.
 */
#include "Platform/UI/Widgets/TableView.h"

#include "Platform/Dispatch/RunLoop.h"
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Each separator line is half a point tall and sits on the bottom edge of its row, inside the
// row's rect.
constexpr double separatorThickness = 0.5;

} // namespace

TableView::TableView(TableViewStyle style) : m_style(style)
{
    setBackgroundColor(Color::white());
    // Clipping hides the parts of the first and last laid-out rows that reach past the visible
    // bounds.
    setClipsToBounds(true);
}

void TableView::build()
{
    View::build();
    // The handler holds the table weakly: the table owns the recogniser and the recogniser owns
    // the handler, so a strong capture would form a cycle.
    std::weak_ptr<TableView> weakSelf = sharedAs<TableView>();
    m_panGestureRecognizer = PanGestureRecognizer::make([weakSelf](GestureRecognizer& recognizer) {
        if (auto self = weakSelf.lock())
            self->handlePan(static_cast<PanGestureRecognizer&>(recognizer));
    });
    addGestureRecognizer(m_panGestureRecognizer);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    // Setting a source marks the counts for re-reading and sends every visible cell back to its
    // queue.
    reloadData();
}

void TableView::setRowHeight(double height)
{
    // The negated comparison also rejects NaN. A zero or negative height would break the divisions
    // by row height in layout and hit-testing.
    if (!(height > 0) || !std::isfinite(height))
        return;
    m_rowHeight = height;
    setNeedsLayout();
}

void TableView::registerClass(CellFactory factory, const std::string& reuseIdentifier)
{
    // An empty factory unregisters the identifier, so dequeuing it can then only hand out queued
    // cells.
    if (factory)
        m_factories[reuseIdentifier] = std::move(factory);
    else
        m_factories.erase(reuseIdentifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier)
{
    auto queue = m_reuseQueues.find(reuseIdentifier);
    // Each queue is last-in, first-out: the cell enqueued most recently goes out first, after
    // prepareForReuse.
    if (queue != m_reuseQueues.end() && !queue->second.empty()) {
        auto cell = std::move(queue->second.back());
        queue->second.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = m_factories.find(reuseIdentifier);
    // With no queued cell and no factory the result is none, and a data source that passes this on
    // leaves the row empty.
    if (factory == m_factories.end())
        return nullptr;
    // Cells made here always get the default cell style.
    return factory->second(TableViewCellStyle::defaultStyle, reuseIdentifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&)
{
    // The index path is ignored, so this behaves exactly like the identifier-only form.
    return dequeueReusableCellWithIdentifier(reuseIdentifier);
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell)
{
    // A cell without a reuse identifier is only detached, and the table stops holding it.
    cell->removeFromSuperview();
    if (cell->reuseIdentifier())
        m_reuseQueues[*cell->reuseIdentifier()].push_back(cell);
}

void TableView::reloadData()
{
    DISPATCH_ASSERT_MAIN();
    m_needsReload = true;
    // Moving the map out first means m_visibleCells is already empty while the old cells are
    // enqueued. The clear leaves the moved-from map in a known empty state.
    auto cells = std::move(m_visibleCells);
    m_visibleCells.clear();
    for (auto& [indexPath, cell] : cells)
        enqueue(cell);
    m_selected.clear();
    // A touch still in progress keeps its id but loses its row, so lifting it after a reload taps
    // nothing.
    m_touchRow.reset();
    setNeedsLayout();
}

void TableView::loadCountsIfNeeded()
{
    if (!m_needsReload)
        return;
    // The flag is cleared before the source is asked. A missing or released source therefore
    // leaves zero sections until the next reloadData.
    m_needsReload = false;
    m_rowCounts.clear();
    auto source = dataSource();
    if (!source)
        return;
    // Negative counts from the source become zero, so totals and row arithmetic never go below
    // zero.
    const int sections = std::max(0, source->numberOfSectionsInTableView(*this));
    for (int section = 0; section < sections; ++section)
        m_rowCounts.push_back(std::max(0, source->tableViewNumberOfRowsInSection(*this, section)));
}

int TableView::numberOfSections()
{
    loadCountsIfNeeded();
    return static_cast<int>(m_rowCounts.size());
}

int TableView::numberOfRowsInSection(int section)
{
    loadCountsIfNeeded();
    if (section < 0 || section >= static_cast<int>(m_rowCounts.size()))
        return 0;
    return m_rowCounts[static_cast<std::size_t>(section)];
}

int TableView::totalRows()
{
    loadCountsIfNeeded();
    int total = 0;
    for (int count : m_rowCounts)
        total += count;
    return total;
}

bool TableView::isValid(const IndexPath& indexPath)
{
    // A section out of range has zero rows, so any index path in it is invalid.
    return indexPath.row >= 0 && indexPath.row < numberOfRowsInSection(indexPath.section);
}

int TableView::globalRow(const IndexPath& indexPath)
{
    // Sums the rows of all earlier sections. With counts {3, 2, 4}, IndexPath{2, 1} gives 3 + 2 +
    // 1 = 6.
    int row = 0;
    for (int section = 0; section < indexPath.section; ++section)
        row += numberOfRowsInSection(section);
    return row + indexPath.row;
}

// Inverse of globalRow. With counts {3, 2, 4}, row 6 goes to 3, then 1, and lands in section 2 as
// {2, 1}. A row past the end gives none.
std::optional<IndexPath> TableView::indexPathForGlobalRow(int row)
{
    if (row < 0)
        return std::nullopt;
    const int sections = numberOfSections();
    for (int section = 0; section < sections; ++section) {
        const int count = numberOfRowsInSection(section);
        if (row < count)
            return IndexPath{section, row};
        row -= count;
    }
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath)
{
    if (!isValid(indexPath))
        return {};
    // With height 44, global row 6 starts at y 264. An invalid path gives an empty rect.
    return {0, globalRow(indexPath) * m_rowHeight, bounds().width(), m_rowHeight};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point)
{
    // x must lie within the width. A y below the last row falls through to indexPathForGlobalRow,
    // which returns none. Example: y 100 at height 44 gives floor(2.27) = 2.
    if (point.y < 0 || point.x < 0 || point.x >= bounds().width())
        return std::nullopt;
    return indexPathForGlobalRow(static_cast<int>(std::floor(point.y / m_rowHeight)));
}

void TableView::setContentOffset(Point offset)
{
    // Non-finite offsets are ignored. No clamping happens here; only handlePan keeps the offset
    // within the content.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    setBounds({offset, bounds().size});
    setNeedsLayout();
}

Size TableView::contentSize()
{
    // Height is total rows times row height. Width simply follows the bounds.
    return {bounds().width(), totalRows() * m_rowHeight};
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const
{
    // Only rows laid out in the last layout pass have a cell here.
    auto found = m_visibleCells.find(indexPath);
    return found == m_visibleCells.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    // The map orders by section, then row, so cells come out in table order.
    for (const auto& [indexPath, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> rows;
    for (const auto& [indexPath, cell] : m_visibleCells)
        rows.push_back(indexPath);
    return rows;
}

void TableView::layoutSubviews()
{
    loadCountsIfNeeded();
    const Rect visible = bounds();
    std::vector<IndexPath> wanted;
    const int total = totalRows();
    // With zero height or no rows, nothing is wanted, and every shown cell goes back to its queue
    // below.
    if (visible.height() > 0 && total > 0) {
        // Example: visible y 100 to 300 at height 44 gives first = 2 and last = ceil(6.82) - 1 =
        // 6. A maxY exactly on a boundary, such as 264, stops at row 5. last is capped at total -
        // 1.
        const int first = std::max(0, static_cast<int>(std::floor(visible.minY() / m_rowHeight)));
        const int last = std::min(total - 1, static_cast<int>(std::ceil(visible.maxY() / m_rowHeight)) - 1);
        for (int row = first; row <= last; ++row)
            if (auto indexPath = indexPathForGlobalRow(row))
                wanted.push_back(*indexPath);
    }

    // Rows gone out of sight go back to their queues before new rows ask for cells.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        // Linear search, since wanted only holds the visible rows.
        if (std::find(wanted.begin(), wanted.end(), it->first) == wanted.end()) {
            auto cell = it->second;
            it = m_visibleCells.erase(it);
            enqueue(cell);
        } else {
            ++it;
        }
    }
    auto source = dataSource();
    for (const IndexPath& indexPath : wanted) {
        // Rows that already have a cell keep it without asking the source again. A released source
        // adds no new cells.
        if (m_visibleCells.count(indexPath) || !source)
            continue;
        auto cell = source->tableViewCellForRowAtIndexPath(*this, indexPath);
        if (!cell)
            continue;
        // A cell handed out again for another row leaves its earlier one.
        std::erase_if(m_visibleCells, [&](const auto& entry) { return entry.second == cell; });
        m_visibleCells[indexPath] = cell;
    }

    // Separators are pooled: this index walks m_separators in cell order, a new view is made only
    // when the pool runs out, and the surplus is detached at the end.
    std::size_t separator = 0;
    for (const auto& [indexPath, cell] : m_visibleCells) {
        const Rect rowRect = rectForRowAtIndexPath(indexPath);
        if (cell->superview().get() != this)
            insertSubview(cell, 0);
        cell->setFrame(rowRect);
        // Selection is reapplied at every layout, so a recycled cell shows the state of the row it
        // now holds.
        cell->setRowSelected(m_selected.count(indexPath) != 0);
        if (m_separatorStyle == TableViewCellSeparatorStyle::none)
            continue;
        if (separator == m_separators.size()) {
            auto line = View::make();
            line->setUserInteractionEnabled(false);
            m_separators.push_back(line);
        }
        const auto& line = m_separators[separator++];
        line->setBackgroundColor(m_separatorColor);
        // Example: a row at y 264, 44 tall and 320 wide, gets a line at x 16, y 307.5, width 304,
        // height 0.5.
        line->setFrame({separatorInset, rowRect.maxY() - separatorThickness,
                        std::max(0.0, rowRect.width() - separatorInset), separatorThickness});
        if (line->superview().get() != this)
            addSubview(line);
        else
            bringSubviewToFront(line.get());
    }
    // Unused lines are detached but kept in the pool for later layouts.
    for (; separator < m_separators.size(); ++separator)
        m_separators[separator]->removeFromSuperview();
}

void TableView::setAllowsSelection(bool allows)
{
    m_allowsSelection = allows;
    // The loop walks a copied vector, so erasing from m_selected does not disturb it. The delegate
    // is not told.
    if (!allows)
        for (const IndexPath& indexPath : indexPathsForSelectedRows())
            deselectRowAtIndexPath(indexPath);
}

void TableView::setAllowsMultipleSelection(bool allows)
{
    m_allowsMultipleSelection = allows;
    if (!allows && m_selected.size() > 1) {
        // The set is ordered, so the smallest path is kept: from {0, 3} and {1, 0}, {0, 3} stays.
        const IndexPath keep = *m_selected.begin();
        for (const IndexPath& indexPath : indexPathsForSelectedRows())
            if (indexPath != keep)
                deselectRowAtIndexPath(indexPath);
    }
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty())
        return std::nullopt;
    // With several rows selected, this is the first by section, then row.
    return *m_selected.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return {m_selected.begin(), m_selected.end()};
}

void TableView::setCellSelected(const IndexPath& indexPath, bool selected)
{
    // Only a laid-out cell is updated now; any other cell gets its state at the next layout.
    if (auto cell = cellForRowAtIndexPath(indexPath))
        cell->setRowSelected(selected);
}

void TableView::selectRowAtIndexPath(const IndexPath& indexPath, bool)
{
    // In single selection, re-selecting the selected row deselects nothing and changes nothing.
    if (!isValid(indexPath))
        return;
    if (!m_allowsMultipleSelection)
        for (const IndexPath& other : indexPathsForSelectedRows())
            if (other != indexPath)
                deselectRowAtIndexPath(other);
    m_selected.insert(indexPath);
    setCellSelected(indexPath, true);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool)
{
    // No validity check: erasing a path that is not selected does nothing.
    m_selected.erase(indexPath);
    setCellSelected(indexPath, false);
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    m_separatorStyle = style;
    setNeedsLayout();
}

void TableView::setSeparatorColor(Color color)
{
    m_separatorColor = color;
    setNeedsLayout();
}

void TableView::tapRow(const IndexPath& indexPath)
{
    if (!m_allowsSelection || !isValid(indexPath))
        return;
    // The delegate may reload the table, or let go of it, from within its callbacks.
    auto self = sharedView();
    // The delegate is locked once, so it stays alive for every callback of this tap.
    auto delegate = this->delegate();
    // In multiple selection, a tap on a selected row only deselects it and tells the delegate.
    if (m_allowsMultipleSelection && m_selected.count(indexPath)) {
        deselectRowAtIndexPath(indexPath);
        if (delegate)
            delegate->tableViewDidDeselectRowAtIndexPath(*this, indexPath);
        return;
    }
    if (!m_allowsMultipleSelection) {
        // Each other selected row is deselected, with the delegate told once per row. The loop
        // walks a copy.
        for (const IndexPath& other : indexPathsForSelectedRows()) {
            if (other == indexPath)
                continue;
            deselectRowAtIndexPath(other);
            if (delegate)
                delegate->tableViewDidDeselectRowAtIndexPath(*this, other);
        }
    }
    if (!isValid(indexPath))
        return; // the delegate's reload took the row away
    // In single selection the loop above has already deselected the other rows, unless a delegate
    // callback selected one.
    selectRowAtIndexPath(indexPath);
    if (delegate)
        delegate->tableViewDidSelectRowAtIndexPath(*this, indexPath);
}

void TableView::handlePan(PanGestureRecognizer& pan)
{
    switch (pan.state()) {
    case GestureRecognizerState::began:
        // Records the offset the drag starts from, then falls through so the first movement is
        // applied at once.
        m_offsetAtPanStart = contentOffset();
        [[fallthrough]];
    case GestureRecognizerState::changed:
    case GestureRecognizerState::ended: {
        // Example: 10 rows of 44 in a view 200 tall gives 240. Content shorter than the view gives
        // 0, so the table does not scroll.
        const double maxOffset = std::max(0.0, contentSize().height - bounds().height());
        // Translation is measured from the start of the drag. A start offset of 50 with a
        // translation of -30 (finger moved up) gives 80.
        const double y = std::clamp(m_offsetAtPanStart.y - pan.translationInView(this).y, 0.0, maxOffset);
        setContentOffset({contentOffset().x, y});
        break;
    }
    // Other states leave the offset where it is.
    default:
        break;
    }
}

void TableView::clearTouch()
{
    // The highlight is removed before the row is forgotten, so the cell does not stay grey.
    if (m_touchRow)
        if (auto cell = cellForRowAtIndexPath(*m_touchRow))
            cell->setHighlighted(false);
    m_touchId.reset();
    m_touchRow.reset();
}

void TableView::touchesBegan(const std::vector<Touch>& touches)
{
    // Only one touch is followed; other touches that go down while it is held are ignored.
    if (m_touchId || touches.empty())
        return;
    const Touch& touch = touches.front();
    m_touchId = touch.id;
    m_touchStart = touch.location;
    // A point outside every row gives none, which means no highlight and no tap.
    m_touchRow = indexPathForRowAtPoint(touch.locationInView(this));
    // The highlight is only shown when selection is allowed.
    if (m_allowsSelection && m_touchRow)
        if (auto cell = cellForRowAtIndexPath(*m_touchRow))
            cell->setHighlighted(true);
}

// Scrolling is the pan recogniser's; a touch that moves too far (the pan disabled, or not yet
// begun) only stops being a tap.
void TableView::touchesMoved(const std::vector<Touch>& touches)
{
    for (const Touch& touch : touches) {
        if (!m_touchId || touch.id != *m_touchId || !m_touchRow)
            continue;
        const Point delta = touch.location - m_touchStart;
        // Example: with tapSlop 10, a move of 12 in y ends the tap. The touch stays followed so
        // that its end is still consumed.
        if (std::abs(delta.x) > tapSlop || std::abs(delta.y) > tapSlop) {
            if (auto cell = cellForRowAtIndexPath(*m_touchRow))
                cell->setHighlighted(false);
            m_touchRow.reset();
        }
    }
}

void TableView::touchesEnded(const std::vector<Touch>& touches)
{
    for (const Touch& touch : touches) {
        if (!m_touchId || touch.id != *m_touchId)
            continue;
        // Captured before clearTouch resets it.
        const auto startRow = m_touchRow;
        const auto endRow = indexPathForRowAtPoint(touch.locationInView(this));
        clearTouch();
        // The tap comes after clearTouch, so delegate callbacks run with no touch in progress.
        // Lifting on a different row taps nothing.
        if (startRow && endRow == startRow)
            tapRow(*startRow);
        // Only the followed touch is handled; any others in the same batch are ignored.
        return;
    }
}

void TableView::touchesCancelled(const std::vector<Touch>& touches)
{
    // A cancelled touch clears the highlight and never taps.
    for (const Touch& touch : touches)
        if (m_touchId && touch.id == *m_touchId)
            clearTouch();
}

} // namespace ui
