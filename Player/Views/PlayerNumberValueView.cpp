/*
 * Builds the level indicator: a lazily made slider and icon view are added, constrained side by
 * side, and bound to four observed properties. Each observer reads the current value through its
 * getter and pushes it into a subview. The icon name becomes a white-tinted image, the two bounds
 * set the slider's range, and progress sets its value.
 */
#include "Player/Views/PlayerNumberValueView.h"

#include "Platform/Layout/Layout.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Widgets/ImageView.h"
#include "Platform/UI/Widgets/Slider.h"

void PlayerNumberValueView::build()
{
    View::build();
    _setupUI();
    _layout();
    _bind();
}

std::shared_ptr<ui::Slider> PlayerNumberValueView::sliderBar()
{
    if (!m_sliderBar) {
        m_sliderBar = ui::Slider::make();
        m_sliderBar->setTintColor(ui::Color::white());
        // Continuous: the slider reports every change while it is dragged.
        m_sliderBar->setContinuous(true);
        // A new slider has no thumb image of its own, so this is an empty one: no thumb shows.
        auto thumb = resizeImage(m_sliderBar->thumbImageForState(ui::ControlState::normal), {thumbSide, thumbSide});
        m_sliderBar->setThumbImage(thumb, ui::ControlState::normal);
    }
    return m_sliderBar;
}

std::shared_ptr<ui::ImageView> PlayerNumberValueView::iconView()
{
    if (!m_iconView) {
        m_iconView = ui::ImageView::make();
        m_iconView->setContentMode(ui::ContentMode::scaleAspectFit);
    }
    return m_iconView;
}

void PlayerNumberValueView::_setupUI()
{
    addSubview(sliderBar());
    addSubview(iconView());
}

void PlayerNumberValueView::_layout()
{
    layout::make(*iconView(), [this](layout::ConstraintMaker& m) {
        // The icon is 22 by 22, 6 points from the left and top and 8 above the bottom, which makes
        // the view 6 + 22 + 8 = 36 points high.
        m.left().equalTo(layout::leftOf(*this)).offset(iconInset);
        m.top().equalTo(layout::topOf(*this)).offset(iconInset);
        m.bottom().equalTo(layout::bottomOf(*this)).offset(-iconBottomInset);
        m.size().equalTo(ui::Size{iconSide, iconSide});
    });
    layout::make(*sliderBar(), [this](layout::ConstraintMaker& m) {
        // The bar runs from 8 points past the icon to 8 points before the right edge, centred
        // vertically.
        m.left().equalTo(layout::rightOf(*iconView())).offset(barSpacing);
        m.right().equalTo(layout::rightOf(*this)).offset(-barSpacing);
        m.centerY().equalTo(layout::centerYOf(*this));
    });
}

void PlayerNumberValueView::_bind()
{
    auto weakSelf = std::weak_ptr<PlayerNumberValueView>(sharedAs<PlayerNumberValueView>());
    m_iconName.observe(weakSelf, [](PlayerNumberValueView& self, const auto&) {
        std::shared_ptr<ui::Image> image;
        // No name, or a name without an image asset, clears the icon.
        if (const auto name = self.iconName())
            if (auto named = ui::Image::named(*name))
                image = named->withWhiteTint();
        self.iconView()->setImage(std::move(image));
    }, {.deliverOnMain = true});
    m_maxValue.observe(weakSelf, [](PlayerNumberValueView& self, const auto&) {
        self.sliderBar()->setMaximumValue(static_cast<float>(self.maxValue()));
    });
    m_minValue.observe(weakSelf, [](PlayerNumberValueView& self, const auto&) {
        self.sliderBar()->setMinimumValue(static_cast<float>(self.minValue()));
    }, {.deliverOnMain = true});
    m_progress.observe(weakSelf, [](PlayerNumberValueView& self, const auto&) {
        // false: the bar moves to the new value without animating.
        self.sliderBar()->setValue(static_cast<float>(self.progress()), false);
    });
}

std::shared_ptr<ui::Image> PlayerNumberValueView::resizeImage(const std::shared_ptr<ui::Image>& image, ui::Size size)
{
    // Scale 0 takes the main screen's scale; false makes the context non-opaque, so undrawn pixels
    // stay transparent.
    ui::ImageContext context(size, 0, false);
    context.begin();
    if (image)
        context.context().drawImage(*image, {{0, 0}, size});
    std::shared_ptr<ui::Image> result = context.image();
    context.end();
    return result;
}
