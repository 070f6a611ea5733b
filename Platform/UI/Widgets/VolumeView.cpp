/*
 * Keeps two process-wide flags in file statics and reads them when a view builds. The has-slider
 * flag decides once what the first subview is. The answers flag is copied into each view, so
 * changing it later leaves views already made as they were. layoutSubviews stretches the first
 * subview over the bounds.
 */
#include "Platform/UI/Widgets/VolumeView.h"

#include "Platform/UI/Widgets/AudioSession.h"
#include "Platform/UI/Widgets/Slider.h"

namespace ui {
namespace {

bool g_answersVolumeSlider = false;
bool g_hasVolumeSlider = true;

} // namespace

std::shared_ptr<VolumeView> VolumeView::make(Rect frame)
{
    auto view = View::create<VolumeView>();
    view->setFrame(frame);
    return view;
}

void VolumeView::setAnswersVolumeSlider(bool answers) { g_answersVolumeSlider = answers; }
bool VolumeView::answersVolumeSliderSetting() { return g_answersVolumeSlider; }
void VolumeView::setHasVolumeSlider(bool has) { g_hasVolumeSlider = has; }
bool VolumeView::hasVolumeSliderSetting() { return g_hasVolumeSlider; }

void VolumeView::resetSettings()
{
    g_answersVolumeSlider = false;
    g_hasVolumeSlider = true;
}

void VolumeView::build()
{
    View::build();
    m_answersVolumeSlider = g_answersVolumeSlider;
    if (g_hasVolumeSlider) {
        m_slider = Slider::make();
        addSubview(m_slider);
        AudioSession::shared().attachVolumeSlider(m_slider);
    } else {
        // A plain view keeps a first subview in place, so layout always has something to size.
        addSubview(View::make()); // the route button alone
    }
}

std::shared_ptr<Slider> VolumeView::volumeSlider() const
{
    // The slider is still kept and attached when the view does not answer; it is only withheld
    // here.
    return m_answersVolumeSlider ? m_slider : nullptr;
}

Size VolumeView::intrinsicContentSize() const
{
    return {intrinsicWidth, Slider::intrinsicHeight};
}

void VolumeView::layoutSubviews()
{
    View::layoutSubviews();
    // Only the first subview is sized; it is the one added in build.
    if (!subviews().empty())
        subviews().front()->setFrame(bounds());
}

} // namespace ui
