#pragma once

#include "Platform/UI/Graphics/Geometry.h"

#include <memory>

namespace ui {

class View;

enum class TouchPhase { began, moved, stationary, ended, cancelled };

// One finger's state in one touch event. `location` is in the coordinates of the root of the
// tree the touch was injected into; `view` is the view the touch was hit-tested to when it
// began (the touch sticks to it until it ends).
struct Touch {
    int id{0};
    TouchPhase phase{TouchPhase::began};
    Point location;
    double timestamp{0};
    std::weak_ptr<View> view;
    std::weak_ptr<View> root;       // the tree's root, for locationInView
    Point previousLocation;         // root coordinates, the location of the previous event

    // The location in `inView`'s coordinates; nullptr gives root coordinates.
    Point locationInView(const View* inView) const;
    Point previousLocationInView(const View* inView) const;
};

} // namespace ui
