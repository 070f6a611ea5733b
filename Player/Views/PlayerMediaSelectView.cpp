/*
 * Runs the track picker panel. build() styles the panel, adds and constrains the close button and
 * the list, fills the rows with placeholders, and installs the panel as the table's data source
 * and delegate. Table callbacks read rows from m_datasource through modelAt, which logs and
 * returns no model for an out-of-range or null entry. Choosing a row clears every mark, marks the
 * chosen model, reports it to the callback, and reloads so that each visible cell copies its
 * model's state again.
 */
#include "Player/Views/PlayerMediaSelectView.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Layout/Layout.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Views/TapGestureRecognizer.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Player/Views/PlayerMediaSelectItemView.h"

#include <string>

namespace {

constexpr double backgroundAlpha = 0.4;
constexpr double cornerRadius = 6;
constexpr double tableTop = 28;
constexpr double closeInset = 4;
constexpr double closeSize = 20;
constexpr const char* placeholderPrefix = "abc ";
constexpr const char* noRowLog = "PlayerMediaSelectView: no row model for row ";

} // namespace

void PlayerMediaSelectView::build()
{
    View::build();
    _setupUI();
    _layout();
    _bind();
}

const std::shared_ptr<ui::TableView>& PlayerMediaSelectView::tableView()
{
    if (!m_tableView) {
        m_tableView = ui::TableView::make({}, ui::TableViewStyle::plain);
        m_tableView->setBackgroundColor(ui::Color::clear());
        m_tableView->setAllowsSelection(true);
        m_tableView->setAllowsMultipleSelection(false);
        m_tableView->setShowsVerticalScrollIndicator(false);
        m_tableView->setUserInteractionEnabled(true);
    }
    return m_tableView;
}

const std::shared_ptr<ui::ImageView>& PlayerMediaSelectView::closeButton()
{
    if (!m_closeButton) {
        auto image = ui::Image::named(closeImageName);
        m_closeButton = ui::ImageView::make(image ? image->withWhiteTint() : nullptr);
        m_closeButton->setContentMode(ui::ContentMode::scaleAspectFit);
        m_closeButton->setUserInteractionEnabled(true);
    }
    return m_closeButton;
}

void PlayerMediaSelectView::_setupUI()
{
    // Black at 0.4 alpha behind the close button and rows.
    setBackgroundColor(ui::Color::fromRGB(0, 0, 0, backgroundAlpha));
    layer()->setCornerRadius(cornerRadius);
    // Masking the layer and clipping the view keep the list inside the rounded 6-point corners.
    layer()->setMasksToBounds(true);
    setClipsToBounds(true);
    addSubview(closeButton());
    addSubview(tableView());
}

void PlayerMediaSelectView::_layout()
{
    layout::make(*tableView(), [&](layout::ConstraintMaker& m) {
        // The list starts 28 points down, below the 20-point close button, which sits 4 points in
        // from the top and right edges (4 + 20 = 24).
        m.top().equalTo(layout::topOf(*this)).offset(tableTop);
        m.left().equalTo(layout::leftOf(*this));
        m.right().equalTo(layout::rightOf(*this));
        m.bottom().equalTo(layout::bottomOf(*this));
    });
    layout::make(*closeButton(), [&](layout::ConstraintMaker& m) {
        m.top().equalTo(layout::topOf(*this)).offset(closeInset);
        m.right().equalTo(layout::rightOf(*this)).offset(-closeInset);
        m.size().equalTo(ui::Size{closeSize, closeSize});
    });
}

void PlayerMediaSelectView::_bind()
{
    Rows placeholders;
    placeholders.reserve(placeholderRowCount);
    for (int i = 0; i < placeholderRowCount; ++i) {
        auto row = PlayerMediaSelectItemModel::make();
        row->setIsSelected(false);
        row->setItem(placeholderPrefix + std::to_string(i));
        placeholders.push_back(std::move(row));
    }
    // The placeholders are in place before the table gets its data source.
    setDatasource(std::move(placeholders));

    // Registration lets dequeueReusableCell in tableViewCellForRowAtIndexPath create
    // PlayerMediaSelectItemView cells under this identifier.
    tableView()->registerClass<PlayerMediaSelectItemView>(cellReuseIdentifier);
    auto self = sharedAs<PlayerMediaSelectView>();
    tableView()->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    tableView()->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));

    // The tap handler holds the panel only weakly, so it never keeps the panel alive; once the
    // panel is gone, a tap does nothing.
    std::weak_ptr<PlayerMediaSelectView> weakSelf = self;
    closeButton()->addGestureRecognizer(ui::TapGestureRecognizer::make([weakSelf](ui::GestureRecognizer&) {
        if (auto panel = weakSelf.lock())
            panel->dismiss();
    }));
}

void PlayerMediaSelectView::reloadData()
{
    tableView()->reloadData();
}

void PlayerMediaSelectView::dismiss()
{
    // Only the main thread may take the panel out of its superview.
    DISPATCH_ASSERT_MAIN();
    removeFromSuperview();
}

std::shared_ptr<PlayerMediaSelectItemModel> PlayerMediaSelectView::modelAt(const ui::IndexPath& indexPath,
                                                                           const char* caller) const
{
    // The list may have been replaced without a reload; a row the table still counts is then
    // left empty rather than read past the end.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= m_datasource.size()
        || !m_datasource[static_cast<std::size_t>(indexPath.row)]) {
        // Logs, for example, "PlayerMediaSelectView: no row model for row 5 (cellForRow)".
        foundation::Log::system(std::string(noRowLog) + std::to_string(indexPath.row) + " (" + caller + ")");
        return nullptr;
    }
    return m_datasource[static_cast<std::size_t>(indexPath.row)];
}

int PlayerMediaSelectView::numberOfSectionsInTableView(ui::TableView&)
{
    return 1;
}

int PlayerMediaSelectView::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    // Null entries count too; modelAt then returns no model for them, and that row gets no cell.
    return static_cast<int>(m_datasource.size());
}

std::shared_ptr<ui::TableViewCell> PlayerMediaSelectView::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                         const ui::IndexPath& indexPath)
{
    auto model = modelAt(indexPath, "cellForRow");
    if (!model)
        return nullptr;
    // A cell that is not a PlayerMediaSelectItemView, or no cell at all, also gives the table no
    // cell.
    auto row = std::dynamic_pointer_cast<PlayerMediaSelectItemView>(table.dequeueReusableCell(cellReuseIdentifier, indexPath));
    if (!row)
        return nullptr;
    // Both values are set on every use, so a reused cell never keeps the mark or text of the row
    // it showed before.
    row->setIsSelected(model->isSelected());
    row->setTitle(model->itemDescription());
    return row;
}

void PlayerMediaSelectView::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    // Clearing every mark first keeps at most one row marked; the chosen row is cleared here too,
    // so the toggle below always marks it.
    for (const auto& model : m_datasource)
        if (model && model->isSelected())
            model->setIsSelected(false);
    auto chosen = modelAt(indexPath, "didSelect");
    if (chosen) {
        chosen->setIsSelected(!chosen->isSelected());
        // A copy: the callback may replace the panel's callback or rows.
        if (auto callback = m_onSelectCallback)
            callback(chosen);
    }
    // The reload pushes the model changes into the visible cells, which copy their model only in
    // tableViewCellForRowAtIndexPath.
    reloadData();
}

void PlayerMediaSelectView::tableViewDidDeselectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    // Deselection flips the model's mark; with no model, only the reload happens.
    if (auto model = modelAt(indexPath, "didDeselect"))
        model->setIsSelected(!model->isSelected());
    reloadData();
}
