/*
 * Implements the default gesture recognizer behaviour in this file. Targets are stored under ids
 * from an increasing counter and can be removed by id. Every touch hook and runActions does
 * nothing here, and wantsTouch returns false. The recognizer's state changes only through setState
 * and reset.
 */
#include "Platform/UI/GestureRecognizer.h"

#include "Platform/UI/View.h"

namespace ui {

GestureRecognizer::TargetId GestureRecognizer::addTarget(Action action)
{
    // Post-increment hands out ids in increasing order, so an id freed by removeTarget is not
    // handed out again by later calls.
    const TargetId id = m_nextTarget++;
    m_targets.emplace(id, std::move(action));
    return id;
}

void GestureRecognizer::removeTarget(TargetId id) { m_targets.erase(id); }
void GestureRecognizer::setEnabled(bool enabled) { m_enabled = enabled; }
// The view argument is ignored: the last recorded location comes back as stored, in whatever
// coordinates it was recorded.
Point GestureRecognizer::locationInView(const View*) const { return m_lastLocation; }
bool GestureRecognizer::wantsTouch(const Touch&) { return false; }
void GestureRecognizer::deliverBegan(const Touch&) {}
void GestureRecognizer::deliverMoved(const Touch&) {}
void GestureRecognizer::deliverEnded(const Touch&) {}
void GestureRecognizer::deliverCancelled(const Touch&) {}
void GestureRecognizer::sequenceDidEnd() {}
void GestureRecognizer::failBecauseOtherRecognized() {}
void GestureRecognizer::touchCancelled(const Touch&) {}
void GestureRecognizer::reset() { m_state = GestureRecognizerState::possible; }
void GestureRecognizer::setState(GestureRecognizerState state) { m_state = state; }
Point GestureRecognizer::centroid() const { return m_lastLocation; }
void GestureRecognizer::runActions() {}

} // namespace ui
