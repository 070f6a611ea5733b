#pragma once

#include "Platform/UI/Views/Touch.h"

namespace ui {

class GestureRecognizer;

// Optional hooks a recogniser asks; the defaults allow everything.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // NO keeps the touch from the recogniser (it never sees it).
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) { return true; }
    // NO makes the recogniser fail instead of beginning (or recognising).
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }
};

} // namespace ui
