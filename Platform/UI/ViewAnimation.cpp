/*
 * Applies animation blocks immediately and reports completion later. The queries report that
 * nothing is recording or animating, presentation alpha equals model alpha, and easing is linear.
 */
#include "Platform/UI/ViewAnimation.h"

#include "Platform/UI/View.h"

namespace ui {

// First cut: changes apply at once. Replaced by the timed implementation.
void ViewAnimation::animate(double duration, double delay, AnimationOptions options, Animations animations,
                            Completion completion)
{
    // The block runs synchronously, so the view already holds its final values when animate()
    // returns.
    if (animations)
        animations();
    if (completion)
        dispatch::RunLoop::main().post([completion] { completion(true); });
}

bool ViewAnimation::isRecording() { return false; }
void ViewAnimation::alphaDidChange(View&, double, double) {}
double ViewAnimation::presentationAlpha(const View&, double modelAlpha) { return modelAlpha; }
bool ViewAnimation::isAnimating(const View&) { return false; }
double ViewAnimation::ease(AnimationCurve, double t) { return t; }

} // namespace ui
