/*
 * Recognises a single-finger tap: the first touch sets the start point, and the end within
 * allowableMovement of it recognises. A second finger or too much movement fails. Once failed or
 * recognised, the base stops calling these hooks until reset() clears the tracking flag.
 */
#include "Platform/UI/Views/TapGestureRecognizer.h"

#include <cmath>

namespace ui {

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::make()
{
    struct Made final : TapGestureRecognizer {};
    return std::make_shared<Made>();
}

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::make(Action action)
{
    auto r = make();
    r->addTarget(std::move(action));
    return r;
}

void TapGestureRecognizer::touchBegan(const Touch& touch)
{
    // numberOfTouches() already counts the new touch, so any second finger fails. m_tracking also
    // fails a second touch that begins in the same sequence before reset().
    if (numberOfTouches() > 1 || m_tracking) {
        setState(GestureRecognizerState::failed); // one finger only
        return;
    }
    m_start = touch.location;
    m_tracking = true;
}

void TapGestureRecognizer::touchMoved(const Touch& touch)
{
    const Point d = touch.location - m_start;
    // The limit is strict: a move of 3,4 has distance 5 and fails only if allowableMovement is
    // below 5.
    if (std::hypot(d.x, d.y) > allowableMovement)
        setState(GestureRecognizerState::failed);
}

void TapGestureRecognizer::touchEnded(const Touch& touch)
{
    const Point d = touch.location - m_start;
    if (std::hypot(d.x, d.y) > allowableMovement)
        setState(GestureRecognizerState::failed);
    else
        setState(GestureRecognizerState::recognized);
}

void TapGestureRecognizer::reset()
{
    // The base reset() comes last so it can still read the touches for the last location.
    m_tracking = false;
    m_start = {};
    GestureRecognizer::reset();
}

} // namespace ui
