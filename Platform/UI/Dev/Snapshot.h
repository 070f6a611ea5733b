#pragma once

#include <memory>
#include <string>

namespace ui {

class BezierPath;
class GraphicsContext;
class Image;
class View;

// Draws a view tree (a window is a view) the way the screen shows it: for each visible view,
// back to front, its background colour (rounded by its layer's corner radius), its own
// drawRect content (clipped to its bounds), its subviews (clipped to its rounded bounds when it
// clips to bounds) and its layer's border on top; hidden views and their subtrees are skipped
// and each view's presentation alpha applies to its whole subtree. The tree is laid out first.
// Main thread only.
class Snapshot {
public:
    // The tree with `view`'s top-left corner at the image's origin, of the view's size in points
    // at `scale` (0: the main screen's); nullptr for a view of empty size.
    static std::shared_ptr<Image> image(View& view, double scale = 0);
    // The same image written as a PNG file; false when there is no image or writing fails.
    static bool writePNG(View& view, const std::string& path, double scale = 0);
    // Draws the tree into `context` with `view`'s top-left corner at the context's origin.
    static void draw(View& view, GraphicsContext& context);

    // The parts of that drawing, for a screen that keeps each view's drawing apart and composes
    // them (see X11Display). Each draws one view in its own frame's coordinates (top-left at the
    // context's origin), without its subviews:
    // whether the view is drawn at all (not hidden, not transparent, finite geometry);
    static bool isDrawn(const View& view);
    // its outline, rounded by its layer's corner radius;
    static BezierPath outline(const View& view);
    // its background (none where its MetalLayer's surface shows) and its drawRect content,
    // which clears its needsDisplay;
    static void drawContent(View& view, GraphicsContext& context);
    // its layer's border, drawn above the subviews.
    static void drawBorder(View& view, GraphicsContext& context);
};

} // namespace ui
