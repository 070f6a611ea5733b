#pragma once

#include "Platform/UI/Graphics/Geometry.h"
#include "Platform/UI/Views/GestureRecognizer.h"

// Told of the taps and pans of the gesture layer (PlayerEventView). Called on the main thread,
// synchronously, from within the recogniser's action.
class PlayerEventDelegate {
public:
    virtual ~PlayerEventDelegate() = default;

    // One tap, or one event (began, changed, ended, cancelled) of a pan. `recognizer` is the
    // layer's tap or pan recogniser in the state of this event; the receiver reads location,
    // velocity and state from it. `location` is always the zero point.
    virtual void playerGestureEvent(ui::GestureRecognizer& recognizer, ui::Point location) = 0;
};
