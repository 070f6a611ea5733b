#pragma once

#include "Platform/Dispatch/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;

enum class AnimationCurve { easeInOut, easeIn, easeOut, linear };

struct AnimationOptions {
    AnimationCurve curve{AnimationCurve::easeInOut};
};

// Runs view animations: only alpha animates. Alpha set on a view inside an animation block
// becomes the model value at once; the view's presentation alpha moves from its current
// presentation value to it over the duration, on dispatch::clock(). The end is a timer on the
// main run loop. A later animation (or a plain set) of the same view's alpha cuts the earlier
// one short. A block's completion runs once all of its views have ended, with finished false
// when any was cut short; completions run on the main run loop in the order the animations end.
// Main thread only.
class ViewAnimation {
public:
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, double delay, AnimationOptions options, Animations animations,
                        Completion completion);

    // True while an animation block runs: View::setAlpha records into it.
    static bool isRecording();
    // Called by View::setAlpha. Inside a block, starts an animation of the view from
    // `fromAlpha` (its presentation alpha); outside, cuts any running one short.
    static void alphaDidChange(View& view, double fromAlpha, double toAlpha);
    // The presentation alpha of a view with a running animation, or `modelAlpha`.
    static double presentationAlpha(const View& view, double modelAlpha);
    static bool isAnimating(const View& view);
    // Whether any animation runs (or waits for its delay): each frame then looks different.
    static bool isRunning();
    // The eased progress (0 to 1) of a curve at linear progress t.
    static double ease(AnimationCurve curve, double t);
};

} // namespace ui
