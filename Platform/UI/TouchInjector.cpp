/*
 * Turns scripted gestures into per-phase calls that all go through send(), which does nothing
 * here. The root view is held weakly from either constructor. tap() and drag() use touch id 0 and
 * compose began, moved and ended calls.
 */
#include "Platform/UI/TouchInjector.h"

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/View.h"

namespace ui {

TouchInjector::TouchInjector(View& root) : m_root(root.weakView()) {}
TouchInjector::TouchInjector(const std::shared_ptr<View>& root) : m_root(root) {}

void TouchInjector::began(int id, Point location, std::optional<double> timestamp) { send(id, TouchPhase::began, location, timestamp); }
void TouchInjector::moved(int id, Point location, std::optional<double> timestamp) { send(id, TouchPhase::moved, location, timestamp); }
void TouchInjector::ended(int id, Point location, std::optional<double> timestamp) { send(id, TouchPhase::ended, location, timestamp); }
// The overloads without a location pass std::nullopt, so the phase carries no point.
void TouchInjector::ended(int id, std::optional<double> timestamp) { send(id, TouchPhase::ended, std::nullopt, timestamp); }
void TouchInjector::cancelled(int id, std::optional<double> timestamp) { send(id, TouchPhase::cancelled, std::nullopt, timestamp); }

void TouchInjector::tap(Point location, std::optional<double> timestamp)
{
    // Both phases share the location and timestamp, so a tap has zero movement and zero duration.
    began(0, location, timestamp);
    ended(0, location, timestamp);
}

// With from 0,0, to 8,0, steps 4, startTime 0 and stepSeconds 0.1, the moves land at 2,0 … 8,0 at
// 0.1 … 0.4, and the end comes at 8,0 at 0.4. With steps of zero or less the loop is skipped, so
// there is no division, and the touch ends at `to` at startTime.
void TouchInjector::drag(Point from, Point to, int steps, double startTime, double stepSeconds)
{
    began(0, from, startTime);
    for (int i = 1; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        moved(0, from + (to - from) * f, startTime + i * stepSeconds);
    }
    ended(0, to, startTime + steps * stepSeconds);
}

void TouchInjector::send(int, TouchPhase, std::optional<Point>, std::optional<double>) {}
void TouchInjector::onRecognized(GestureRecognizer&) {}
void TouchInjector::cancelViewTouch(Active&) {}
void TouchInjector::finishSequenceIfIdle() {}

} // namespace ui
