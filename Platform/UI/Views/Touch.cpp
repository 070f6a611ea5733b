/*
 * Maps a touch's stored root-coordinate points into a given view's coordinates; a null view gets
 * them back unchanged.
 */
#include "Platform/UI/Views/Touch.h"

#include "Platform/UI/Views/View.h"

namespace ui {

namespace {
Point convertFromRoot(const Touch& touch, Point p, const View* inView)
{
    if (!inView)
        return p;
    // An expired root yields null, which convertPointFromView reads as root coordinates.
    auto root = touch.root.lock();
    return inView->convertPointFromView(p, root.get());
}
} // namespace

Point Touch::locationInView(const View* inView) const { return convertFromRoot(*this, location, inView); }

Point Touch::previousLocationInView(const View* inView) const { return convertFromRoot(*this, previousLocation, inView); }

} // namespace ui
