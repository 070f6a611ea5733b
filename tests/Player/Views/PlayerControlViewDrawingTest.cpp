#include "Player/Views/PlayerControlView.h"

#include "Support/ControllerTestSupport.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Widgets/Label.h"
#include "Player/Views/PlayerSlider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ui;

namespace {

// The bar with its controls shown over a black content view, drawn with the real artwork.
class PlayerControlViewDrawingTest : public controllertest::ControllerTest {
protected:
    PlayerControlViewDrawingTest() { foundation::Bundle::setMainPath(std::string(VELMORA_SOURCE_DIR)); }
    ~PlayerControlViewDrawingTest() override { foundation::Bundle::setMainPath(std::nullopt); }

    static bool isBlack(const Color& c) { return c.alpha > 0.99 && c.red < 0.02 && c.green < 0.02 && c.blue < 0.02; }
    static bool isWhite(const Color& c) { return c.alpha > 0.99 && c.red > 0.95 && c.green > 0.95 && c.blue > 0.95; }

    // White pixels of `image` inside a rect given in points.
    static int whitePixels(const Image& image, Rect points)
    {
        const double s = image.scale();
        int count = 0;
        for (int y = static_cast<int>(points.minY() * s); y < static_cast<int>(points.maxY() * s); ++y)
            for (int x = static_cast<int>(points.minX() * s); x < static_cast<int>(points.maxX() * s); ++x)
                count += isWhite(image.colorAt(x, y)) ? 1 : 0;
        return count;
    }

    static Color at(const Image& image, Point p)
    {
        return image.colorAt(static_cast<int>(p.x * image.scale()), static_cast<int>(p.y * image.scale()));
    }
};

} // namespace

TEST_F(PlayerControlViewDrawingTest, ShownControlsOverBlackContent)
{
    dispatch::ScopedManualClock clock;
    auto root = View::make({0, 0, 400, 225});
    auto content = View::make(root->bounds());
    content->setBackgroundColor(Color::black());
    root->addSubview(content);
    auto bar = PlayerControlView::make();
    bar->setFrame(root->bounds());
    root->addSubview(bar);

    // As the player view starts it, then a tap shows it.
    bar->setAlpha(0);
    bar->setIsControlsVisible(false);
    bar->titleLabel()->setText("Big Buck Bunny");
    bar->durationLabel()->setText("0:01:05 / 0:09:56");
    bar->sliderBar()->setMaximumValue(596);
    bar->sliderBar()->setValue(65);
    bar->sliderBar()->setSeekableRanges(
        std::make_shared<const std::vector<PlayerSeekableModel>>(std::vector<PlayerSeekableModel>{{0, 298}}), 596);
    bar->showControls();
    clock.advance(PlayerControlView::fadeDuration);
    clock.advance(0.01);
    ASSERT_DOUBLE_EQ(bar->presentationAlpha(), 1);

    auto image = Snapshot::image(*root, 2);
    ASSERT_TRUE(image);
    const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "snapshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(image->writePNG((dir / "control-bar.png").string()));
    ASSERT_EQ(image->pixelWidth(), 800);

    // The background stays black where no widget lies.
    EXPECT_TRUE(isBlack(at(*image, {100, 100})));
    EXPECT_TRUE(isBlack(at(*image, {300, 120})));

    // The buttons: their translucent black circles vanish on black, their white glyphs stay
    // inside the icon's half-size square.
    struct Button {
        const char* name;
        std::shared_ptr<View> view;
    };
    for (const Button& b : {Button{"play", bar->playButton()}, Button{"fullscreen", bar->fullscreenButton()},
                            Button{"caption", bar->captionButton()}, Button{"audio", bar->audioButton()}}) {
        SCOPED_TRACE(b.name);
        const Rect frame = b.view->convertRect(b.view->bounds(), nullptr);
        const Rect icon = frame.insetBy(frame.width() / 4, frame.height() / 4);
        EXPECT_GT(whitePixels(*image, icon), 40);
        EXPECT_EQ(whitePixels(*image, frame) , whitePixels(*image, icon));
        EXPECT_TRUE(isBlack(at(*image, {frame.minX() + 2, frame.midY()})));
    }

    // The slider: white up to the value, the dim rest of the track, with the cached first half
    // showing green through it.
    const Rect track = bar->sliderBar()->convertRect(
        bar->sliderBar()->trackRectForBounds(bar->sliderBar()->bounds()), nullptr);
    const Color played = at(*image, {track.minX() + 3, track.midY()});
    EXPECT_TRUE(isWhite(played)) << played.description();
    const Color rest = at(*image, {track.maxX() - 10, track.midY()});
    EXPECT_GT(rest.red, 0.05) << rest.description();
    EXPECT_LT(rest.red, 0.5) << rest.description();
    const Color cached = at(*image, {track.minX() + track.width() * 0.4, track.midY()});
    EXPECT_GT(cached.green, cached.red + 0.2) << cached.description();

    // The labels draw white text above the slider: the title at the left, the time at the right.
    const Rect title = bar->titleLabel()->convertRect(bar->titleLabel()->bounds(), nullptr);
    const Rect time = bar->durationLabel()->convertRect(bar->durationLabel()->bounds(), nullptr);
    EXPECT_LT(title.maxX(), time.minX());
    EXPECT_GT(whitePixels(*image, title), 30);
    EXPECT_GT(whitePixels(*image, time), 30);
}
