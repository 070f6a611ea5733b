#pragma once

#include "Platform/UI/Views/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class Label;

enum class TableViewCellStyle { defaultStyle, value1, value2, subtitle };
enum class TableViewCellSelectionStyle { none, defaultStyle };

// One row of a table view. Its content goes into contentView (or onto the cell itself), which
// covers the cell. A selected or highlighted cell with the default selection style shows a
// grey background beneath its content. White at first.
//
// A subclass that a table makes through registerClass<T>() has a public constructor taking
// (TableViewCellStyle, std::optional<std::string> reuseIdentifier) that passes both on, and
// builds its subviews in build() after calling TableViewCell::build(). Main thread only.
class TableViewCell : public View {
public:
    static constexpr double textInset = 16;

    static std::shared_ptr<TableViewCell> make(TableViewCellStyle style = TableViewCellStyle::defaultStyle,
                                               std::optional<std::string> reuseIdentifier = std::nullopt)
    {
        return View::create<TableViewCell>(style, std::move(reuseIdentifier));
    }

    TableViewCellStyle style() const { return m_style; }
    const std::optional<std::string>& reuseIdentifier() const { return m_reuseIdentifier; }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // Made on first use in contentView: the system font of 17 points, 16 points in from the left.
    std::shared_ptr<Label> textLabel();

    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    // The table's selection of this row, set by the table at layout, at reuse and when the
    // selection changes. A subclass keeps any selection state of its own apart from it.
    bool isRowSelected() const { return m_rowSelected; }
    virtual void setRowSelected(bool selected, bool animated = false);
    // A finger is on the row (set by the table).
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Called by the table just before it hands this cell out again; clears selection and
    // highlight. An override calls the base.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    std::string description() const override;

protected:
    TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    void build() override;

private:
    void updateSelectionBackground();

    TableViewCellStyle m_style;
    std::optional<std::string> m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<View> m_selectedBackgroundView; // while shown
    TableViewCellSelectionStyle m_selectionStyle{TableViewCellSelectionStyle::defaultStyle};
    bool m_rowSelected{false};
    bool m_highlighted{false};
};

} // namespace ui
