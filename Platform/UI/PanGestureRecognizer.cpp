/*
 * Builds pan recognisers through make(), with one target added when an action is given.
 * Translation and velocity read as a zero point, and setTranslation, the touch hooks, record and
 * rebase do nothing. reset() only returns the base recogniser to possible.
 */
#include "Platform/UI/PanGestureRecognizer.h"

namespace ui {

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::make() { return std::make_shared<PanGestureRecognizer>(); }

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::make(Action action)
{
    auto r = make();
    r->addTarget(std::move(action));
    return r;
}

Point PanGestureRecognizer::translationInView(const View*) const { return {}; }
void PanGestureRecognizer::setTranslation(Point, const View*) {}
Point PanGestureRecognizer::velocityInView(const View*) const { return {}; }
void PanGestureRecognizer::touchBegan(const Touch&) {}
void PanGestureRecognizer::touchMoved(const Touch&) {}
void PanGestureRecognizer::touchEnded(const Touch&) {}
void PanGestureRecognizer::reset() { GestureRecognizer::reset(); }
void PanGestureRecognizer::record(double) {}
void PanGestureRecognizer::rebase(Point) {}

} // namespace ui
