/*
 * Builds tap recognisers, with one target added when an action is given. The touch hooks do
 * nothing, and reset() only returns the base recogniser to possible.
 */
#include "Platform/UI/TapGestureRecognizer.h"

namespace ui {

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::make() { return std::make_shared<TapGestureRecognizer>(); }

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::make(Action action)
{
    auto r = make();
    r->addTarget(std::move(action));
    return r;
}

void TapGestureRecognizer::touchBegan(const Touch&) {}
void TapGestureRecognizer::touchMoved(const Touch&) {}
void TapGestureRecognizer::touchEnded(const Touch&) {}
void TapGestureRecognizer::reset() { GestureRecognizer::reset(); }

} // namespace ui
