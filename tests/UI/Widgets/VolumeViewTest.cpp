/*
 * Checks that a volume view's first subview is a slider tied to the shared audio session's output
 * volume. Moving any live slider sets the volume, and each live slider follows a volume set
 * elsewhere, clamped to 0..1. Two class-wide settings decide whether the slider exists and whether
 * volumeSlider() hands it out.
 */
#include "Support/ControllerTestSupport.h"

#include "Platform/UI/Widgets/Slider.h"

#include <limits>

using namespace controllertest;
using ui::AudioSession;
using ui::VolumeView;

namespace {

class VolumeViewTest : public ControllerTest {};

std::shared_ptr<ui::Slider> firstSlider(const VolumeView& view)
{
    // Returns null both for a view with no subviews and for a first subview that is not a
    // ui::Slider, so the second test can tell an absent slider apart from an empty view.
    return view.subviews().empty() ? nullptr : std::dynamic_pointer_cast<ui::Slider>(view.subviews().front());
}

} // namespace

TEST_F(VolumeViewTest, FirstSubviewIsASliderThatSetsTheOutputVolume)
{
    auto& session = AudioSession::shared();
    session.setOutputVolume(0.3f);
    auto view = VolumeView::make();
    auto slider = firstSlider(*view);
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->value(), 0.3f) << "the slider shows the volume it starts with";
    EXPECT_FALSE(view->respondsToVolumeSlider());
    EXPECT_EQ(view->volumeSlider(), nullptr);

    // Set without animation and without an action, as a caller of the slider does.
    slider->setValue(0.8f);
    EXPECT_FLOAT_EQ(session.outputVolume(), 0.8f);
    auto second = VolumeView::make();
    EXPECT_FLOAT_EQ(firstSlider(*second)->value(), 0.8f);
    firstSlider(*second)->setValue(0.1f);
    EXPECT_FLOAT_EQ(session.outputVolume(), 0.1f);
    EXPECT_FLOAT_EQ(slider->value(), 0.1f) << "every volume slider shows the volume";

    // The volume set from outside (hardware buttons) shows on the sliders, clamped.
    struct Case {
        float set;
        float expected;
    };
    // Out-of-range values come back clamped, e.g. -1 reads as 0 and 2 as 1, and NaN reads as 1.
    // Each case checks both the session's stored value and the first view's slider, which is still
    // alive.
    for (const Case& c : {Case{0.6f, 0.6f}, Case{-1, 0}, Case{2, 1}, Case{std::numeric_limits<float>::quiet_NaN(), 1}}) {
        session.setOutputVolume(c.set);
        EXPECT_FLOAT_EQ(session.outputVolume(), c.expected) << c.set;
        EXPECT_FLOAT_EQ(slider->value(), c.expected) << c.set;
    }

    // A volume view that is gone no longer counts.
    second.reset();
    // With the second view destroyed, the first slider still drives the session's volume on its
    // own.
    slider->setValue(0.4f);
    EXPECT_FLOAT_EQ(session.outputVolume(), 0.4f);
}

TEST_F(VolumeViewTest, SettingsChooseWhetherTheSliderIsOfferedAndPresent)
{
    struct Case {
        bool answers;
        bool has;
    };
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "answers " << c.answers << " has " << c.has);
        // Both settings are class-wide and carry over from the previous case, so each case sets
        // both before make().
        VolumeView::setAnswersVolumeSlider(c.answers);
        VolumeView::setHasVolumeSlider(c.has);
        AudioSession::shared().setOutputVolume(0.5f);
        auto view = VolumeView::make();
        EXPECT_EQ(view->respondsToVolumeSlider(), c.answers);
        // The view has a subview even when has is false, so only a first subview that is not a
        // Slider marks the slider as absent.
        ASSERT_FALSE(view->subviews().empty());
        auto slider = firstSlider(*view);
        EXPECT_EQ(slider != nullptr, c.has);
        // volumeSlider() gives the first subview only when answers is true; with answers true and
        // has false it must be null as well, because slider is null then.
        EXPECT_EQ(view->volumeSlider(), c.answers ? slider : nullptr);
        if (c.answers && c.has) {
            view->volumeSlider()->setValue(0.9f);
            EXPECT_FLOAT_EQ(AudioSession::shared().outputVolume(), 0.9f);
        }
        if (!c.has) {
            // With no slider, making the view leaves the volume at the 0.5 set just above.
            EXPECT_FLOAT_EQ(AudioSession::shared().outputVolume(), 0.5f);
        }
    }
}
