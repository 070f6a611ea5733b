#pragma once

#include "Platform/Observe/Property.h"
#include "Platform/UI/Widgets/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class ImageView;
class Label;
}

// A row of the track picker: a check mark (while isSelected) and the row's text. What it shows
// follows only its own isSelected and title, which the picker assigns for each use; the
// table's selection of the row (TableViewCell::isRowSelected) never drives the mark. Made by
// the table through its registered class. Main thread only.
class PlayerMediaSelectItemView : public ui::TableViewCell {
public:
    static constexpr const char* checkmarkImageName = "player/checkmark";

    // The check mark follows every assignment (on the assigning thread).
    bool isSelected() const { return m_isSelected.get(); }
    void setIsSelected(bool selected) { m_isSelected.set(selected); }
    // The label shows every assignment (on the main thread).
    std::optional<std::string> title() const { return m_title.get(); }
    void setTitle(std::optional<std::string> title) { m_title.set(std::move(title)); }

    // The subviews, for inspection.
    const std::shared_ptr<ui::ImageView>& iconView();
    const std::shared_ptr<ui::Label>& labelView();

protected:
    PlayerMediaSelectItemView(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    void build() override;

private:
    void _setupUI();
    void _layout();
    void _bind();
    void _updateSelectStateIcon(bool selected);

    observe::Property<bool> m_isSelected{false};
    observe::Property<std::optional<std::string>> m_title;
    std::shared_ptr<ui::ImageView> m_iconView;
    std::shared_ptr<ui::Label> m_labelView;
};
