#pragma once

#include "Platform/Observe/Property.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Views/View.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class ImageView;
class Slider;
}

// The level indicator: an icon on the left and a bar on the right showing `progress` against
// the range `minValue` to `maxValue`. 36 points high; its width comes from its container.
// Main thread only (the `maxValue` and `progress` observers run on the assigning thread, the
// `iconName` and `minValue` ones on the main thread).
class PlayerNumberValueView : public ui::View {
public:
    static std::shared_ptr<PlayerNumberValueView> make() { return ui::View::create<PlayerNumberValueView>(); }

    static constexpr double iconInset = 6;
    static constexpr double iconBottomInset = 8;
    static constexpr double iconSide = 22;
    static constexpr double barSpacing = 8;
    static constexpr double thumbSide = 10;

    // Made on first read.
    std::shared_ptr<ui::Slider> sliderBar();
    std::shared_ptr<ui::ImageView> iconView();

    // Observed: every assignment updates the subviews, equal values included.
    std::optional<std::string> iconName() const { return m_iconName.get(); }
    void setIconName(std::optional<std::string> name) { m_iconName.set(std::move(name)); }
    std::size_t maxValue() const { return m_maxValue.get(); }
    void setMaxValue(std::size_t value) { m_maxValue.set(value); }
    std::size_t minValue() const { return m_minValue.get(); }
    void setMinValue(std::size_t value) { m_minValue.set(value); }
    std::size_t progress() const { return m_progress.get(); }
    void setProgress(std::size_t value) { m_progress.set(value); }

    // The image drawn stretched into a new, transparent image of `size` points at the main
    // screen's scale; no image draws nothing, giving a transparent image of that size.
    static std::shared_ptr<ui::Image> resizeImage(const std::shared_ptr<ui::Image>& image, ui::Size size);

protected:
    PlayerNumberValueView() = default;
    void build() override;

private:
    void _setupUI();
    void _layout();
    void _bind();

    std::shared_ptr<ui::Slider> m_sliderBar;
    std::shared_ptr<ui::ImageView> m_iconView;
    observe::Property<std::optional<std::string>> m_iconName;
    observe::Property<std::size_t> m_maxValue{0};
    observe::Property<std::size_t> m_minValue{0};
    observe::Property<std::size_t> m_progress{0};
};
