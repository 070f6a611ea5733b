#pragma once

#include "Player/PlayerSeekableModel.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Views/View.h"

#include <memory>

// Renders seekable ranges into a small image. The view itself has no behaviour of its own.
class PlayerSeekableImageView : public ui::View {
public:
    static std::shared_ptr<PlayerSeekableImageView> make() { return ui::View::create<PlayerSeekableImageView>(); }

    static constexpr double imageWidth = 100;

    // A 100 x 1 point image at the main screen's scale, transparent but for the ranges in
    // green; one point stands for a hundredth of `maxValue`. Without a positive, finite
    // `maxValue` the image stays fully transparent. Main thread (the screen's scale).
    static std::shared_ptr<ui::Image> seekableImage(const PlayerSeekableRanges& ranges, double maxValue);

protected:
    PlayerSeekableImageView() = default;
};
