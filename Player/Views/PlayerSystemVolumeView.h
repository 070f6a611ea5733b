#pragma once

#include <memory>

namespace ui {
class Slider;
}

// The system volume view as the control bar sees it: a volume view that may hand out the
// slider inside it. Whether a given volume view answers volumeSlider() is asked at run time,
// with respondsToVolumeSlider(). Main thread only.
class PlayerSystemVolumeView {
public:
    virtual ~PlayerSystemVolumeView() = default;

    virtual bool respondsToVolumeSlider() const = 0;
    // The slider inside the volume view; none when there is none.
    virtual std::shared_ptr<ui::Slider> volumeSlider() const = 0;
};
