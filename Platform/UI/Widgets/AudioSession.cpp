/*
 * Keeps the process-wide volume and weak links to the volume sliders. Each link remembers the
 * value last shown on its slider, so sync can spot a slider changed since then, take its value as
 * the volume and show it on the others. Reading the volume and attaching a slider sync first;
 * setting the volume only shows it on the sliders.
 */
#include "Platform/UI/Widgets/AudioSession.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Widgets/Slider.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

float AudioSession::outputVolume() const
{
    DISPATCH_ASSERT_MAIN();
    sync();
    return m_outputVolume;
}

void AudioSession::setOutputVolume(float volume)
{
    DISPATCH_ASSERT_MAIN();
    if (std::isnan(volume))
        return;
    m_outputVolume = std::clamp(volume, 0.0f, 1.0f);
    showOnSliders();
}

void AudioSession::attachVolumeSlider(const std::shared_ptr<Slider>& slider)
{
    DISPATCH_ASSERT_MAIN();
    if (!slider)
        return;
    // Synced before the new link is added, whose shown value of 0 would otherwise count as a
    // change.
    sync();
    m_sliders.push_back({slider, 0});
    showOnSliders();
}

void AudioSession::sync() const
{
    // Dead sliders are dropped first. If several sliders changed, the last one in the list wins,
    // and a NaN value is ignored.
    std::erase_if(m_sliders, [](const Link& link) { return link.slider.expired(); });
    std::optional<float> changed;
    for (const Link& link : m_sliders) {
        auto slider = link.slider.lock();
        if (slider && slider->value() != link.shown)
            changed = slider->value();
    }
    if (!changed || std::isnan(*changed))
        return;
    m_outputVolume = std::clamp(*changed, 0.0f, 1.0f);
    showOnSliders();
}

void AudioSession::showOnSliders() const
{
    for (Link& link : m_sliders) {
        if (auto slider = link.slider.lock()) {
            if (slider->value() != m_outputVolume)
                slider->setValue(m_outputVolume);
            // Stores what the slider reports after the set, since later syncs compare against that
            // value.
            link.shown = slider->value();
        }
    }
}

void AudioSession::reset()
{
    m_outputVolume = defaultOutputVolume;
    m_sliders.clear();
}

} // namespace ui
