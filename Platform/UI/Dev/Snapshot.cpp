#include "Platform/UI/Dev/Snapshot.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/Image.h"
#include "Platform/UI/Graphics/ImageContext.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Platform/UI/Views/View.h"

#include <cairo.h>

#include <cmath>

namespace ui {

namespace {

// The view's outline in its layer's coordinates (top-left at 0,0).
BezierPath outline(const Rect& local, double cornerRadius)
{
    return cornerRadius > 0 ? BezierPath::roundedRect(local, cornerRadius) : BezierPath::rect(local);
}

// Draws `view` with the context's origin at its superview's bounds origin.
void drawView(View& view, GraphicsContext& context)
{
    if (view.isHidden())
        return;
    const double alpha = std::clamp(view.presentationAlpha(), 0.0, 1.0);
    if (alpha <= 0)
        return;
    const Rect frame = view.frame().standardized();
    const Rect bounds = view.bounds();
    // A view whose geometry is not a number has no place on screen (and would stop cairo).
    for (double v : {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height, bounds.origin.x, bounds.origin.y})
        if (!std::isfinite(v))
            return;
    const Rect local{0, 0, frame.width(), frame.height()};
    const auto layer = view.layer();
    const double radius = layer->cornerRadius();
    const BezierPath shape = outline(local, radius);
    cairo_t* cr = context.cairo();

    context.saveState();
    context.translate(frame.origin.x, frame.origin.y);
    const bool group = alpha < 1;
    if (group)
        cairo_push_group(cr);

    if (const auto* metal = dynamic_cast<const MetalLayer*>(layer.get()); metal && metal->surface()) {
        // The window system shows the layer's own surface there: the drawing is see-through.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        context.fillPath(shape);
        cairo_restore(cr);
    } else if (auto background = view.backgroundColor(); background && !background->isClear()) {
        context.setFillColor(*background);
        context.fillPath(shape);
    }

    // The view's own content, in its bounds coordinates with a fresh graphics state.
    {
        context.saveState();
        context.clipToRect(local);
        if (view.clipsToBounds() && radius > 0)
            context.clipToPath(shape);
        context.translate(-bounds.origin.x, -bounds.origin.y);
        GraphicsContext viewContext(cr);
        GraphicsContext::Scope scope(viewContext);
        view.drawRect(bounds);
        view.clearNeedsDisplay();
    }
    context.restoreState();

    if (!view.subviews().empty()) {
        context.saveState();
        if (view.clipsToBounds())
            context.clipToPath(shape);
        context.translate(-bounds.origin.x, -bounds.origin.y);
        // A copy: a drawRect that changes the tree must not invalidate the iteration.
        const auto subviews = view.subviews();
        for (const auto& subview : subviews)
            drawView(*subview, context);
        context.restoreState();
    }

    // The border lies inside the bounds, above the content and the subviews.
    if (const double width = std::min(layer->borderWidth(), std::min(local.width(), local.height()) / 2); width > 0) {
        BezierPath border = outline(local.insetBy(width / 2, width / 2), std::max(radius - width / 2, 0.0));
        border.setLineWidth(width);
        context.setStrokeColor(layer->borderColor());
        context.strokePath(border);
    }

    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    context.restoreState();
}

} // namespace

void Snapshot::draw(View& view, GraphicsContext& context)
{
    DISPATCH_ASSERT_MAIN();
    view.layoutIfNeeded();
    const Rect frame = view.frame().standardized();
    context.saveState();
    context.translate(-frame.origin.x, -frame.origin.y);
    drawView(view, context);
    context.restoreState();
}

std::shared_ptr<Image> Snapshot::image(View& view, double scale)
{
    DISPATCH_ASSERT_MAIN();
    view.layoutIfNeeded();
    ImageContext imageContext(view.frame().standardized().size, scale);
    draw(view, imageContext.context());
    return imageContext.image();
}

bool Snapshot::writePNG(View& view, const std::string& path, double scale)
{
    const auto snapshot = image(view, scale);
    return snapshot && snapshot->writePNG(path);
}

} // namespace ui
