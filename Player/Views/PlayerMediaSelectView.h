#pragma once

#include "Platform/UI/Views/View.h"
#include "Platform/UI/Widgets/TableView.h"
#include "Player/Views/PlayerMediaSelectItemModel.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {
class ImageView;
}

// The track picker: a rounded, translucent black panel with a close button in its top right
// corner and a list of rows below it; a chosen row carries a white check mark. Built with 100
// placeholder rows ("abc 0" to "abc 99"). Choosing a row marks it alone, reports it and
// reloads the list; the panel stays until `dismiss` (its close button, or its container)
// takes it out. Its container gives it its size and place. Main thread only.
class PlayerMediaSelectView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using Rows = std::vector<std::shared_ptr<PlayerMediaSelectItemModel>>;
    using SelectCallback = std::function<void(const std::shared_ptr<PlayerMediaSelectItemModel>&)>;

    static constexpr const char* closeImageName = "player/close";
    static constexpr const char* cellReuseIdentifier = "PlayerMediaSelectItemView";
    static constexpr int placeholderRowCount = 100;

    static std::shared_ptr<PlayerMediaSelectView> make() { return View::create<PlayerMediaSelectView>(); }

    // The rows in display order. The list is the panel's own; the models are shared with
    // whoever made them. Assigning does not refresh the list: follow it with reloadData().
    const Rows& datasource() const { return m_datasource; }
    void setDatasource(Rows rows) { m_datasource = std::move(rows); }
    // Told of each chosen row, after the marks have moved and before the reload; may be unset.
    const SelectCallback& onSelectCallback() const { return m_onSelectCallback; }
    void setOnSelectCallback(SelectCallback callback) { m_onSelectCallback = std::move(callback); }

    void reloadData();
    // Takes the panel out of its superview; rows and callback stay.
    void dismiss();

    // The list and the close button, for inspection.
    const std::shared_ptr<ui::TableView>& tableView();
    const std::shared_ptr<ui::ImageView>& closeButton();

    // Table data source and delegate.
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

protected:
    PlayerMediaSelectView() = default;
    void build() override;

private:
    void _setupUI();
    void _layout();
    void _bind();
    std::shared_ptr<PlayerMediaSelectItemModel> modelAt(const ui::IndexPath& indexPath, const char* caller) const;

    Rows m_datasource;
    SelectCallback m_onSelectCallback;
    std::shared_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::ImageView> m_closeButton;
};
