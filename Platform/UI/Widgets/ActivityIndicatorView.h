#pragma once

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Views/View.h"

#include <memory>

namespace ui {

enum class ActivityIndicatorViewStyle { medium = 100, large = 101 };

// A spinner: spokes around a centre, the brightest one stepping round while it animates.
// While stopped it draws nothing, and with hidesWhenStopped (on at first) it is hidden; a new
// indicator is stopped. The step drawn follows dispatch::clock(), so each drawing shows the
// spinner where it has got to; while it spins it asks to be drawn again at each step (a kept
// drawing changes only when asked). Main thread only.
class ActivityIndicatorView : public View {
public:
    static constexpr int spokeCount = 8;
    static constexpr double stepsPerSecond = 8;

    static std::shared_ptr<ActivityIndicatorView> make(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::medium)
    {
        return View::create<ActivityIndicatorView>(style);
    }

    ActivityIndicatorViewStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorViewStyle style);
    const Color& color() const { return m_color; }
    void setColor(Color color); // grey at first

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    // The spoke drawn brightest now (0 at the top, clockwise).
    int currentStep() const;

    // 20 x 20 points for the medium style, 37 x 37 for the large one.
    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size) const override { return intrinsicContentSize(); }
    void drawRect(const Rect& rect) override;

    ~ActivityIndicatorView() override;

protected:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::medium);

private:
    void scheduleStep();

    ActivityIndicatorViewStyle m_style;
    Color m_color{Color::fromRGB(0.56, 0.56, 0.58)};
    bool m_animating{false};
    bool m_hidesWhenStopped{true};
    double m_startTime{0};
    dispatch::TimerId m_stepTimer{0};
};

} // namespace ui
