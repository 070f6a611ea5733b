/*
 * Checks the layer PlayerRenderView sets up. It must be a MetalLayer whose contents scale follows
 * the screen's native scale instead of its scale, and it must be framebuffer-only. It wants
 * extended dynamic range only from system version 16, and each layout pass sets its contents
 * gravity back to resize-aspect. Device and screen are global, so TearDown resets both.
 */
#include "Player/Views/PlayerRenderView.h"

#include "Platform/UI/Controllers/Device.h"
#include "Platform/UI/Graphics/Screen.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

class PlayerRenderViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Device::current().reset();
        Screen::main().reset();
    }
};

// A render view whose layer starts out sampleable, so that its set-up has to set it
// framebuffer-only (a new MetalLayer already is).
class SampleableLayerView : public PlayerRenderView {
public:
    // Hands the view a layer with framebufferOnly false, so a true value in
    // SetUpMakesTheLayerFramebufferOnly can only come from the view's own set-up.
    std::shared_ptr<Layer> makeLayer() const override
    {
        auto layer = MetalLayer::make();
        layer->setFramebufferOnly(false);
        return layer;
    }

protected:
    // The constructor is protected, so instances come from View::create, as in the test.
    SampleableLayerView() = default;
};

} // namespace

TEST_F(PlayerRenderViewTest, LayerIsAMetalLayerAtTheNativeScale)
{
    Screen::main().setScale(3);
    Screen::main().setNativeScale(2.608); // a panel that is scaled down
    auto view = PlayerRenderView::make();
    ASSERT_TRUE(std::dynamic_pointer_cast<MetalLayer>(view->layer()));
    // 2.608 and not 3: the native scale wins over the screen scale.
    EXPECT_EQ(view->layer()->contentsScale(), 2.608);
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_FALSE(view->backgroundColor());
}

TEST_F(PlayerRenderViewTest, SetUpMakesTheLayerFramebufferOnly)
{
    auto view = View::create<SampleableLayerView>();
    EXPECT_TRUE(view->metalLayer()->framebufferOnly());
}

TEST_F(PlayerRenderViewTest, ExtendedDynamicRangeOnlyFromSystemVersion16)
{
    struct Case {
        const char* version;
        bool wanted;
    };
    // The major version decides: "15.7.9" stays off while a bare "16" turns it on, so versions of
    // one to three parts have to parse.
    for (const Case& c : {Case{"15.7.9", false}, Case{"15", false}, Case{"16.0", true}, Case{"16", true},
                          Case{"17.4.1", true}}) {
        SCOPED_TRACE(c.version);
        Device::current().setSystemVersion(c.version);
        EXPECT_EQ(PlayerRenderView::make()->metalLayer()->wantsExtendedDynamicRangeContent(), c.wanted);
    }
}

TEST_F(PlayerRenderViewTest, EveryLayoutPassKeepsTheContentAspectFitted)
{
    auto root = View::make(Rect{0, 0, 320, 180});
    auto view = PlayerRenderView::make();
    view->setFrame(root->bounds());
    root->addSubview(view);
    EXPECT_EQ(view->layer()->contentsGravity(), ContentsGravity::resize); // until its first pass
    root->layoutIfNeeded();
    EXPECT_EQ(view->layer()->contentsGravity(), ContentsGravity::resizeAspect);

    // Setting another gravity by hand shows that every pass puts resize-aspect back, not just the
    // first.
    view->layer()->setContentsGravity(ContentsGravity::topLeft);
    view->setFrame({0, 0, 160, 90});
    root->layoutIfNeeded();
    EXPECT_EQ(view->layer()->contentsGravity(), ContentsGravity::resizeAspect);
}
