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

// A rectangle's outline with the corners rounded by `cornerRadius`.
BezierPath outline(const Rect& local, double cornerRadius)
{
    return cornerRadius > 0 ? BezierPath::roundedRect(local, cornerRadius) : BezierPath::rect(local);
}

// Whether the window system shows the layer's own surface where the view lies.
bool seeThrough(const View& view)
{
    const auto* metal = dynamic_cast<const MetalLayer*>(view.layer().get());
    return metal && metal->surface();
}

// Draws `view` with the context's origin at its superview's bounds origin.
void drawView(View& view, GraphicsContext& context)
{
    if (!Snapshot::isDrawn(view))
        return;
    const double alpha = std::clamp(view.presentationAlpha(), 0.0, 1.0);
    const Rect frame = view.frame().standardized();
    const Rect bounds = view.bounds();
    cairo_t* cr = context.cairo();

    context.saveState();
    context.translate(frame.origin.x, frame.origin.y);
    const bool group = alpha < 1;
    if (group)
        cairo_push_group(cr);

    if (seeThrough(view)) {
        // The window system shows the layer's own surface there: the drawing is see-through.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        context.fillPath(Snapshot::outline(view));
        cairo_restore(cr);
    }
    Snapshot::drawContent(view, context);

    if (!view.subviews().empty()) {
        context.saveState();
        if (view.clipsToBounds())
            context.clipToPath(Snapshot::outline(view));
        context.translate(-bounds.origin.x, -bounds.origin.y);
        // A copy: a drawRect that changes the tree must not invalidate the iteration.
        const auto subviews = view.subviews();
        for (const auto& subview : subviews)
            drawView(*subview, context);
        context.restoreState();
    }

    Snapshot::drawBorder(view, context);

    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    context.restoreState();
}

} // namespace

bool Snapshot::isDrawn(const View& view)
{
    if (view.isHidden() || view.presentationAlpha() <= 0)
        return false;
    const Rect frame = view.frame().standardized();
    const Rect bounds = view.bounds();
    // A view whose geometry is not a number has no place on screen (and would stop cairo).
    for (double v : {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height, bounds.origin.x, bounds.origin.y})
        if (!std::isfinite(v))
            return false;
    return true;
}

BezierPath Snapshot::outline(const View& view)
{
    const Rect frame = view.frame().standardized();
    return ui::outline({0, 0, frame.width(), frame.height()}, view.layer()->cornerRadius());
}

void Snapshot::drawContent(View& view, GraphicsContext& context)
{
    const Rect frame = view.frame().standardized();
    const Rect bounds = view.bounds();
    const Rect local{0, 0, frame.width(), frame.height()};
    const double radius = view.layer()->cornerRadius();
    const BezierPath shape = ui::outline(local, radius);
    if (auto background = view.backgroundColor(); background && !background->isClear() && !seeThrough(view)) {
        context.saveState();
        context.setFillColor(*background);
        context.fillPath(shape);
        context.restoreState();
    }
    // The view's own content, in its bounds coordinates with a fresh graphics state.
    context.saveState();
    context.clipToRect(local);
    if (view.clipsToBounds() && radius > 0)
        context.clipToPath(shape);
    context.translate(-bounds.origin.x, -bounds.origin.y);
    {
        GraphicsContext viewContext(context.cairo());
        GraphicsContext::Scope scope(viewContext);
        view.drawRect(bounds);
        view.clearNeedsDisplay();
    }
    context.restoreState();
}

void Snapshot::drawBorder(View& view, GraphicsContext& context)
{
    const Rect frame = view.frame().standardized();
    const Rect local{0, 0, frame.width(), frame.height()};
    const auto layer = view.layer();
    // The border lies inside the bounds, above the content and the subviews.
    if (const double width = std::min(layer->borderWidth(), std::min(local.width(), local.height()) / 2); width > 0) {
        BezierPath border = ui::outline(local.insetBy(width / 2, width / 2), std::max(layer->cornerRadius() - width / 2, 0.0));
        border.setLineWidth(width);
        context.saveState();
        context.setStrokeColor(layer->borderColor());
        context.strokePath(border);
        context.restoreState();
    }
}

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
