#pragma once

#include "Platform/UI/Views/GestureRecognizer.h"

#include <deque>

namespace ui {

// A drag: began once the touches' centroid has moved `minimumMovement` points from where it
// went down, then changed with every move, ended when the last finger lifts, cancelled when a
// touch is cancelled. Translation is measured from where the touches went down; velocity comes
// from the touch history of the last `velocityWindow` seconds.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double minimumMovement = 10.0;
    static constexpr double velocityWindow = 0.1;

    static std::shared_ptr<PanGestureRecognizer> make();
    static std::shared_ptr<PanGestureRecognizer> make(Action action);

    Point translationInView(const View* inView) const;
    void setTranslation(Point translation, const View* inView);
    // Points per second in `inView`'s coordinates; zero without movement in the window.
    Point velocityInView(const View* inView) const;

protected:
    PanGestureRecognizer() = default;

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void reset() override;

private:
    struct Sample {
        double timestamp{0};
        Point location; // root coordinates
    };

    void record(double timestamp);
    void rebase(Point before); // keeps the translation steady when the finger count changes

    Point m_start;         // root coordinates: where the translation counts from
    std::deque<Sample> m_history;
};

} // namespace ui
