/*
 * Builds one row cell of the track picker. build() runs the base cell setup, adds the icon and
 * label, constrains them, and then binds the row's two observed properties. The accessors create
 * the icon and label lazily, so each step gets the same instance whichever reaches it first. A
 * selection change swaps the icon's image, and a title change sets the label's text.
 */
#include "Player/Views/PlayerMediaSelectItemView.h"

#include "Platform/Layout/Layout.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Platform/UI/Widgets/Label.h"

namespace {
constexpr double iconInset = 8;
constexpr double iconSize = 18;
constexpr double labelGap = 6;
constexpr double labelFontSize = 16;
} // namespace

PlayerMediaSelectItemView::PlayerMediaSelectItemView(ui::TableViewCellStyle style,
                                                     std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
}

void PlayerMediaSelectItemView::build()
{
    TableViewCell::build();
    _setupUI();
    _layout();
    _bind();
}

const std::shared_ptr<ui::ImageView>& PlayerMediaSelectItemView::iconView()
{
    if (!m_iconView) {
        m_iconView = ui::ImageView::make();
        // Aspect-fit keeps the check mark's proportions inside its 18-point square.
        m_iconView->setContentMode(ui::ContentMode::scaleAspectFit);
    }
    return m_iconView;
}

const std::shared_ptr<ui::Label>& PlayerMediaSelectItemView::labelView()
{
    if (!m_labelView) {
        m_labelView = ui::Label::make();
        m_labelView->setFont(ui::Font::systemFontOfSize(labelFontSize));
        m_labelView->setTextColor(ui::Color::white());
    }
    return m_labelView;
}

void PlayerMediaSelectItemView::_setupUI()
{
    setBackgroundColor(ui::Color::clear());
    // On the row itself, above its content view.
    addSubview(iconView());
    addSubview(labelView());
}

void PlayerMediaSelectItemView::_layout()
{
    layout::make(*iconView(), [&](layout::ConstraintMaker& m) {
        // The icon is 18 by 18 points, 8 points in from the row's left edge and centred
        // vertically.
        m.left().equalTo(layout::leftOf(*this)).offset(iconInset);
        m.centerY().equalTo(layout::centerYOf(*this));
        m.size().equalTo(ui::Size{iconSize, iconSize});
    });
    layout::make(*labelView(), [&](layout::ConstraintMaker& m) {
        m.centerY().equalTo(layout::centerYOf(*iconView()));
        // The label starts 6 points right of the icon and ends 6 points before the row's right
        // edge.
        m.left().equalTo(layout::rightOf(*iconView())).offset(labelGap);
        m.right().equalTo(layout::rightOf(*this)).offset(-labelGap);
    });
}

void PlayerMediaSelectItemView::_bind()
{
    auto self = sharedAs<PlayerMediaSelectItemView>();
    // Each observer reads the current value through the getter and ignores the value passed in.
    m_isSelected.observe(self, [](PlayerMediaSelectItemView& row, const bool&) {
        row._updateSelectStateIcon(row.isSelected());
    });
    m_title.observe(
        self, [](PlayerMediaSelectItemView& row, const auto&) { row.labelView()->setText(row.title()); },
        observe::Options{.deliverOnMain = true});
}

void PlayerMediaSelectItemView::_updateSelectStateIcon(bool selected)
{
    if (!selected) {
        // Clearing the image matters for reused cells: a row that was marked before loses the
        // mark.
        iconView()->setImage(nullptr);
        return;
    }
    auto image = ui::Image::named(checkmarkImageName);
    // A missing image asset leaves the icon empty.
    iconView()->setImage(image ? image->withWhiteTint() : nullptr);
}
