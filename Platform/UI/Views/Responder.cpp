/*
 * Each touch hook passes the event unchanged to the next responder, if there is one. The base
 * nextResponder() returns null, so a lone responder drops the event.
 */
#include "Platform/UI/Views/Responder.h"

namespace ui {

void Responder::touchesBegan(const std::vector<Touch>& touches)
{
    // The next responder is asked on every call, so a change to the chain takes effect for the
    // next event.
    if (auto next = nextResponder())
        next->touchesBegan(touches);
}

void Responder::touchesMoved(const std::vector<Touch>& touches)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches);
}

void Responder::touchesEnded(const std::vector<Touch>& touches)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches);
}

void Responder::touchesCancelled(const std::vector<Touch>& touches)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches);
}

} // namespace ui
