#pragma once

#include <memory>
#include <vector>

namespace ui {

class Slider;

// The process's audio session. Its output volume is the system volume, 0 to 1, which the
// system volume views' sliders show and set: a volume slider whose value was changed (by a
// finger or by setValue) since the session last looked gives the volume its value, and the
// other volume sliders then show it too. The session looks at every read of outputVolume().
// Main thread only.
class AudioSession {
public:
    static AudioSession& shared();

    float outputVolume() const;
    // Sets the volume, as the hardware buttons do; clamped to 0..1, a non-number is ignored.
    // Every volume slider shows the new value.
    void setOutputVolume(float volume);

    // Used by VolumeView: the slider shows the volume now and sets it from then on. The
    // session holds it weakly.
    void attachVolumeSlider(const std::shared_ptr<Slider>& slider);

    // Back to the start volume of 0.5, no sliders (tests).
    void reset();

    static constexpr float defaultOutputVolume = 0.5f;

    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

private:
    AudioSession() = default;

    struct Link {
        std::weak_ptr<Slider> slider;
        float shown{0};
    };

    // Takes a changed slider's value and shows the volume on every slider.
    void sync() const;
    void showOnSliders() const;

    mutable float m_outputVolume{defaultOutputVolume};
    mutable std::vector<Link> m_sliders;
};

} // namespace ui
