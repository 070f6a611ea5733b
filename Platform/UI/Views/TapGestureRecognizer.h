#pragma once

#include "Platform/UI/Views/GestureRecognizer.h"

namespace ui {

// One tap of one finger: recognised when the finger lifts having moved no more than
// `allowableMovement` points from where it went down. A second finger, more movement or a
// cancelled touch fails it.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double allowableMovement = 10.0;

    static std::shared_ptr<TapGestureRecognizer> make();
    static std::shared_ptr<TapGestureRecognizer> make(Action action);

protected:
    TapGestureRecognizer() = default;

    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void reset() override;

private:
    Point m_start;            // root coordinates
    bool m_tracking{false};
};

} // namespace ui
