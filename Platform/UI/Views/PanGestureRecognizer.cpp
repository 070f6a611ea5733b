#include "Platform/UI/Views/PanGestureRecognizer.h"

#include "Platform/UI/Views/View.h"

#include <cmath>

namespace ui {

namespace {
// History kept beyond the velocity window, so that a pause before the last sample still has
// an earlier sample to measure against.
constexpr double historySeconds = 1.0;
} // namespace

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::make()
{
    struct Made final : PanGestureRecognizer {};
    return std::make_shared<Made>();
}

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::make(Action action)
{
    auto r = make();
    r->addTarget(std::move(action));
    return r;
}

Point PanGestureRecognizer::translationInView(const View* inView) const
{
    const Point now = locationInView(inView);
    if (!inView)
        return now - m_start;
    auto root = rootOfTouches().lock();
    return now - inView->convertPointFromView(m_start, root.get());
}

void PanGestureRecognizer::setTranslation(Point translation, const View* inView)
{
    // Translation is a vector: views differ by offsets only, so it is the same in every view.
    m_start = locationInView(nullptr) - translation;
}

Point PanGestureRecognizer::velocityInView(const View* inView) const
{
    if (m_history.size() < 2)
        return {};
    const Sample& last = m_history.back();
    std::size_t first = m_history.size() - 1;
    while (first > 0 && m_history[first - 1].timestamp >= last.timestamp - velocityWindow)
        --first;
    if (first == m_history.size() - 1)
        --first; // only the last sample is recent: measure from the one before it
    const Sample& from = m_history[first];
    const double dt = last.timestamp - from.timestamp;
    if (dt <= 0)
        return {};
    // Views differ by offsets only, so a velocity is the same in every view.
    const Point d = last.location - from.location;
    return {d.x / dt, d.y / dt};
}

void PanGestureRecognizer::record(double timestamp)
{
    m_history.push_back({timestamp, centroid()});
    while (m_history.size() > 2 && m_history.front().timestamp < timestamp - historySeconds)
        m_history.pop_front();
}

void PanGestureRecognizer::rebase(Point before)
{
    m_start = m_start + (centroid() - before);
}

void PanGestureRecognizer::touchBegan(const Touch& touch)
{
    if (numberOfTouches() == 1) {
        m_start = touch.location;
        m_history.clear();
    } else {
        // The centroid jumps when a finger joins: keep the translation where it was.
        Point without;
        std::size_t n = 0;
        for (const auto& [id, t] : touches())
            if (id != touch.id) {
                without = without + t.location;
                ++n;
            }
        if (n > 0)
            rebase(without * (1.0 / static_cast<double>(n)));
    }
    record(touch.timestamp);
}

void PanGestureRecognizer::touchMoved(const Touch& touch)
{
    record(touch.timestamp);
    using S = GestureRecognizerState;
    if (state() == S::possible) {
        const Point d = centroid() - m_start;
        if (std::hypot(d.x, d.y) >= minimumMovement)
            setState(S::began);
    } else {
        setState(S::changed);
    }
}

void PanGestureRecognizer::touchEnded(const Touch& touch)
{
    using S = GestureRecognizerState;
    record(touch.timestamp);
    if (numberOfTouches() > 1) {
        // A finger lifts, others stay: keep the translation steady.
        const Point before = centroid();
        Point rest;
        std::size_t n = 0;
        for (const auto& [id, t] : touches())
            if (id != touch.id) {
                rest = rest + t.location;
                ++n;
            }
        m_start = m_start + (rest * (1.0 / static_cast<double>(n)) - before);
        // The next sample is taken from the remaining fingers: restart the history there.
        m_history.clear();
        return;
    }
    if (state() == S::began || state() == S::changed)
        setState(S::ended);
    else
        setState(S::failed);
}

void PanGestureRecognizer::reset()
{
    m_start = {};
    m_history.clear();
    GestureRecognizer::reset();
}

} // namespace ui
