/*
 * Builds a cell from a content view that covers it, a label made inside that view on first use,
 * and a grey background view that exists only while the cell is selected or highlighted with a
 * selection style other than none. The setters for selection, highlight and selection style each
 * recompute that background through updateSelectionBackground. layoutSubviews fits whichever of
 * these views exist to the cell's bounds.
 */
#include "Platform/UI/Widgets/TableViewCell.h"

#include "Platform/UI/Widgets/Label.h"

namespace ui {

namespace {

Color selectedBackgroundColor()
{
    return Color::fromRGB(209.0 / 255, 209.0 / 255, 214.0 / 255);
}

} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : m_style(style), m_reuseIdentifier(std::move(reuseIdentifier))
{
    setBackgroundColor(Color::white());
}

void TableViewCell::build()
{
    View::build();
    // Sized to the bounds at build time; layoutSubviews keeps it in step afterwards.
    m_contentView = View::make(bounds());
    addSubview(m_contentView);
}

std::shared_ptr<Label> TableViewCell::textLabel()
{
    // Made once. setNeedsLayout lets the next layout give it its frame.
    if (!m_textLabel) {
        m_textLabel = Label::make();
        m_contentView->addSubview(m_textLabel);
        setNeedsLayout();
    }
    return m_textLabel;
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    m_selectionStyle = style;
    updateSelectionBackground();
}

void TableViewCell::setRowSelected(bool selected, bool)
{
    m_rowSelected = selected;
    updateSelectionBackground();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionBackground();
}

void TableViewCell::prepareForReuse()
{
    setRowSelected(false);
    setHighlighted(false);
}

void TableViewCell::updateSelectionBackground()
{
    // Selected and highlighted share one background. With selection style none it stays hidden
    // even when the cell is selected.
    const bool show = (m_rowSelected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::none;
    if (show && !m_selectedBackgroundView) {
        m_selectedBackgroundView = View::make(bounds());
        m_selectedBackgroundView->setBackgroundColor(selectedBackgroundColor());
        m_selectedBackgroundView->setUserInteractionEnabled(false);
        // Index 0 places it below the content view.
        insertSubview(m_selectedBackgroundView, 0);
    } else if (!show && m_selectedBackgroundView) {
        m_selectedBackgroundView->removeFromSuperview();
        // The view is dropped entirely, so showing the background again makes a new one.
        m_selectedBackgroundView.reset();
    }
}

void TableViewCell::layoutSubviews()
{
    const Rect box = bounds();
    m_contentView->setFrame(box);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(box);
    if (m_textLabel)
        m_textLabel->setFrame({textInset, 0, std::max(0.0, box.width() - 2 * textInset), box.height()});
}

std::string TableViewCell::description() const
{
    // A cell without a reuse identifier shows "none".
    return "<TableViewCell reuseIdentifier=" + m_reuseIdentifier.value_or("none") + (m_rowSelected ? " selected" : "") + ">";
}

} // namespace ui
