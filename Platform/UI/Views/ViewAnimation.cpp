/*
 * Records the alpha changes made inside an animation block, merges them per view, and keeps one
 * running entry per view in a process-wide map keyed by the view's weak responder pointer. Each
 * entry carries a one-shot main-run-loop timer that ends it at delay plus duration, and
 * presentationAlpha interpolates from the entry against dispatch::clock(). Entries from one block
 * share a Group that counts its live members and runs the block's completion when the count
 * reaches zero. A serial number on each entry lets a timer tell whether its entry has since been
 * replaced.
 */
#include "Platform/UI/Views/ViewAnimation.h"

#include "Platform/Dispatch/Clock.h"
#include "Platform/UI/Graphics/DisplayChanges.h"
#include "Platform/UI/Views/View.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ui {

namespace {

using Key = std::weak_ptr<const Responder>;

// One animation block: its completion runs when the last of its views has ended.
struct Group {
    ViewAnimation::Completion completion;
    // Views of the block still running; decremented by finishGroupMember.
    std::size_t remaining{0};
    // Starts true and turns false for good once any member is cut short.
    bool finished{true};
};

struct Running {
    double from{1};
    double to{1};
    double start{0}; // clock time the movement starts (after the delay)
    double duration{0};
    AnimationCurve curve{AnimationCurve::easeInOut};
    std::shared_ptr<Group> group;
    dispatch::TimerId timer{0};
    // Unique per entry, so a timer whose view has since started a newer animation under the same
    // key finds a different serial and does nothing.
    std::uint64_t serial{0};
};

struct Change {
    Key view;
    double from{1};
    double to{1};
};

struct State {
    // owner_less orders by the owning control block, so lookups stay consistent even after a
    // view's weak pointer expires.
    std::map<Key, Running, std::owner_less<Key>> running;
    std::vector<std::vector<Change>> recording; // a stack: nested blocks record separately
    std::uint64_t nextSerial{1};
};

State& state()
{
    static State s;
    return s;
}

// cutShort can run in the middle of animate or setAlpha, so it posts the completion rather than
// calling it there; a timer already runs on its own turn of the run loop and calls it directly.
void finishGroupMember(const std::shared_ptr<Group>& group, bool finished, bool postCompletion)
{
    if (!finished)
        group->finished = false;
    // Guards against wrapping below zero.
    if (group->remaining > 0)
        --group->remaining;
    if (group->remaining != 0 || !group->completion)
        return;
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly; a
    // later call then finds no completion and runs nothing twice.
    auto completion = std::move(group->completion);
    group->completion = nullptr;
    const bool result = group->finished;
    if (postCompletion)
        dispatch::RunLoop::main().post([completion, result] { completion(result); });
    else
        completion(result);
}

// Ends the running animation of a view early: its group counts it as not finished.
void cutShort(const Key& key)
{
    auto& running = state().running;
    auto it = running.find(key);
    if (it == running.end())
        return;
    // Moved out before erasing so the group pointer outlives the map entry.
    Running r = std::move(it->second);
    running.erase(it);
    DisplayChanges::note();
    // Even if the timer still fired, it would find no entry and return.
    dispatch::RunLoop::main().cancelTimer(r.timer);
    finishGroupMember(r.group, false, true);
}

// The x and y of a cubic bezier from (0, 0) to (1, 1) with control points (x1, y1), (x2, y2).
double bezier(double t, double p1, double p2)
{
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

// Bisects t until the curve's x is within 1e-7 of x, or 40 halvings, then returns y at that t. For
// example, easeInOut at x = 0.5 gives x(0.5) = 0.5 at once, and y = 0.375 + 0.125 = 0.5.
double solveBezier(double x, double x1, double y1, double x2, double y2)
{
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        const double bx = bezier(t, x1, x2);
        if (std::abs(bx - x) < 1e-7)
            break;
        (bx < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bezier(t, y1, y2);
}

} // namespace

double ViewAnimation::ease(AnimationCurve curve, double t)
{
    // Clamping keeps the bisection inside the curve's 0..1 range.
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::linear:
        return t;
    case AnimationCurve::easeIn:
        return solveBezier(t, 0.42, 0, 1, 1);
    case AnimationCurve::easeOut:
        return solveBezier(t, 0, 0, 0.58, 1);
    case AnimationCurve::easeInOut:
        break;
    }
    // easeInOut, and any value not listed above, uses the symmetric curve.
    return solveBezier(t, 0.42, 0, 0.58, 1);
}

void ViewAnimation::animate(double duration, double delay, AnimationOptions options, Animations animations,
                            Completion completion)
{
    DISPATCH_ASSERT_MAIN();
    auto& s = state();
    // Pushed before running the block so setAlpha inside it records here; a nested animate pushes
    // and pops its own frame.
    s.recording.emplace_back();
    if (animations)
        animations();
    std::vector<Change> recorded = std::move(s.recording.back());
    s.recording.pop_back();

    // One entry per view: the first change's start value, the last one's end value.
    std::vector<Change> changes;
    // For example, alpha set 1 to 0 and then 0 to 0.5 in one block gives a single change from 1 to
    // 0.5. The search is linear, matching views by owner.
    for (auto& c : recorded) {
        auto same = std::find_if(changes.begin(), changes.end(), [&](const Change& x) {
            return !x.view.owner_before(c.view) && !c.view.owner_before(x.view);
        });
        if (same == changes.end())
            changes.push_back(c);
        else
            same->to = c.to;
    }

    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    duration = std::max(0.0, duration);
    delay = std::max(0.0, delay);
    // One clock reading for all views, so they start together.
    const double now = dispatch::clock().now();
    for (auto& c : changes) {
        // Runs even for zero-length changes: any earlier animation of this view ends, and its
        // group sees it as not finished.
        cutShort(c.view);
        if (duration <= 0 && delay <= 0)
            continue; // nothing to move: the change already holds
        Running r;
        r.from = c.from;
        r.to = c.to;
        r.start = now + delay;
        r.duration = duration;
        r.curve = options.curve;
        r.group = group;
        r.serial = s.nextSerial++;
        const Key key = c.view;
        const std::uint64_t serial = r.serial;
        // The timer captures the key and serial rather than the entry, since the entry may be
        // replaced or erased before it fires.
        r.timer = dispatch::RunLoop::main().addTimer(delay + duration, [key, serial] {
            auto& running = state().running;
            auto it = running.find(key);
            if (it == running.end() || it->second.serial != serial)
                return;
            // Copied before the erase destroys the entry.
            auto g = it->second.group;
            running.erase(it);
            DisplayChanges::note(); // the last frame shows the end value
            finishGroupMember(g, true, false);
        });
        ++group->remaining;
        s.running[key] = std::move(r);
    }
    // Reached when no change was recorded, or every change had zero duration and delay.
    if (group->remaining == 0 && group->completion) {
        // Nothing animates: the completion runs at once, on the next turn of the run loop.
        auto done = std::move(group->completion);
        dispatch::RunLoop::main().post([done] { done(true); });
    }
}

bool ViewAnimation::isRecording() { return !state().recording.empty(); }

// Entries still waiting out their delay count as running.
bool ViewAnimation::isRunning() { return !state().running.empty(); }

void ViewAnimation::alphaDidChange(View& view, double fromAlpha, double toAlpha)
{
    auto& s = state();
    Key key = view.weakResponder();
    if (key.expired())
        return; // not owned by a shared pointer: changes cannot animate
    if (!s.recording.empty())
        s.recording.back().push_back({key, fromAlpha, toAlpha});
    else
        cutShort(key);
}

double ViewAnimation::presentationAlpha(const View& view, double modelAlpha)
{
    auto& running = state().running;
    Key key = view.weakResponder();
    if (key.expired())
        return modelAlpha;
    auto it = running.find(key);
    if (it == running.end())
        return modelAlpha;
    const Running& r = it->second;
    const double now = dispatch::clock().now();
    // During the delay the view shows its start value.
    if (now <= r.start)
        return r.from;
    // The zero-duration check also keeps the division below from dividing by zero.
    if (r.duration <= 0 || now >= r.start + r.duration)
        return r.to;
    // For example, from 0 to 1 over 2 s, linear, 0.5 s after start: 0 + 1 × 0.25 = 0.25.
    return r.from + (r.to - r.from) * ease(r.curve, (now - r.start) / r.duration);
}

bool ViewAnimation::isAnimating(const View& view)
{
    Key key = view.weakResponder();
    // True during the delay as well.
    return !key.expired() && state().running.count(key) != 0;
}

} // namespace ui
