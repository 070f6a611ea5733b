#include "Platform/UI/X11/Compositor.h"

#include "Platform/Dispatch/RunLoop.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Graphics/BezierPath.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Platform/UI/Views/View.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ui {

namespace {

// Frames a view's kept drawing outlives the view's last appearance on screen (a hidden
// control bar keeps its drawing for its next fade in).
constexpr std::uint64_t kRetainFrames = 600;
// More damage rectangles than this are composed as their bounding box.
constexpr std::size_t kMaxRectangles = 16;
// Pairing rectangles costs the cube of their count: more than this go to the bounding box
// without it.
constexpr std::size_t kMaxPaired = 64;
// A change of drawing order damages where the reordered views overlap, found by comparing
// every pair of unchanged views: more than this many compose the whole buffer instead.
constexpr std::size_t kMaxOrdered = 1024;
// Each rectangle costs a composing pass, an upload request and the window system's own pass:
// two merge into their bounding box when that adds no more than this many pixels.
constexpr std::int64_t kMergeSlack = 4096;

// A rectangle of whole pixels, x0 <= x < x1.
struct Box {
    int x0{0};
    int y0{0};
    int x1{0};
    int y1{0};

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const Box&) const = default;
    Box intersected(const Box& o) const
    {
        Box b{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        return b.empty() ? Box{} : b;
    }
    Box united(const Box& o) const
    {
        if (empty())
            return o;
        if (o.empty())
            return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    Box offset(int dx, int dy) const { return empty() ? Box{} : Box{x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    bool intersects(const Box& o) const { return !intersected(o).empty(); }
    std::int64_t area() const { return empty() ? 0 : std::int64_t{x1 - x0} * (y1 - y0); }
};

// Merges the rectangles pairwise, the cheapest first, while a merge adds at most kMergeSlack
// pixels; more than kMaxRectangles left (or more than kMaxPaired to begin with) become their
// bounding box. A merged box may overlap another: composing and uploading a pixel twice gives
// it the same value.
void merge(std::vector<Box>& boxes)
{
    auto bound = [&boxes] {
        Box all;
        for (const Box& b : boxes)
            all = all.united(b);
        boxes.assign(1, all);
    };
    if (boxes.size() > kMaxPaired)
        return bound();
    while (boxes.size() > 1) {
        std::int64_t best = kMergeSlack + 1;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const std::int64_t waste = boxes[i].united(boxes[j]).area() - boxes[i].area() - boxes[j].area();
                if (waste < best) {
                    best = waste;
                    bi = i;
                    bj = j;
                }
            }
        if (best > kMergeSlack)
            break;
        boxes[bi] = boxes[bi].united(boxes[bj]);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    if (boxes.size() > kMaxRectangles)
        bound();
}

// The pixels a rectangle touches; none for a rectangle that is not a number or too large.
Box covering(double x, double y, double w, double h)
{
    constexpr double limit = 1 << 24;
    for (double v : {x, y, w, h})
        if (!std::isfinite(v) || std::abs(v) > limit)
            return {};
    Box b{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), static_cast<int>(std::ceil(x + w)),
          static_cast<int>(std::ceil(y + h))};
    return b.empty() ? Box{} : b;
}

// What a drawing or a frame's look depends on, folded into one number.
class Key {
public:
    template <typename T>
    Key& add(const T& value)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            m_hash = (m_hash ^ bytes[i]) * 1099511628211ull;
        return *this;
    }
    Key& add(const Color& c) { return add(c.red).add(c.green).add(c.blue).add(c.alpha); }
    std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash{1469598103934665603ull};
};

// One kept drawing: pixels at `box`, relative to the view's whole-pixel origin.
struct Drawing {
    cairo_surface_t* image{nullptr};
    Box box;
    std::uint64_t key{0};
    bool valid{false};

    Drawing() = default;
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing() { clear(); }
    void clear()
    {
        if (image)
            cairo_surface_destroy(image);
        image = nullptr;
        box = {};
        valid = false;
    }
};

// A view's kept drawings.
struct Kept {
    std::weak_ptr<View> view;
    Drawing content;
    Drawing border;
    std::uint64_t version{0}; // counts the drawings made
    std::uint64_t seen{0};    // the last frame that showed the view
};

// A view as one frame shows it, in paint order (a view before its subviews).
struct Item {
    View* view{nullptr};
    std::shared_ptr<View> owner; // keeps it for the frame, should a drawRect take it out of the tree
    Kept* kept{nullptr};
    std::size_t end{0}; // one past its last descendant
    double alpha{1};
    double dx{0}; // its top-left corner in device pixels
    double dy{0};
    int ox{0}; // dx, dy rounded down: where its drawings' pixels start
    int oy{0};
    bool seeThrough{false};
    bool clips{false};
    Box own;     // the pixels it paints itself, within its ancestors' clipping
    Box subtree; // its own and its descendants'
    std::uint64_t key{0};
};

// A view's look in the last frame.
struct Shown {
    std::weak_ptr<View> view;
    Box own;
    std::uint64_t key{0};
    std::size_t order{0}; // its place in paint order
};

bool isSeeThrough(const View& view)
{
    const auto* metal = dynamic_cast<const MetalLayer*>(view.layer().get());
    return metal && metal->surface();
}

// Rasterises `draw` (in the view's points, its top-left at `phase` within the first pixel)
// into an image of just the pixels it touches, within `limit`.
template <typename Draw>
void render(Drawing& drawing, double scale, double fx, double fy, const Box& limit, Draw&& draw)
{
    drawing.clear();
    drawing.valid = true;
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    {
        cairo_t* cr = cairo_create(recording);
        cairo_translate(cr, fx, fy);
        cairo_scale(cr, scale, scale);
        {
            GraphicsContext context(cr);
            draw(context);
        }
        cairo_destroy(cr);
    }
    double x = 0, y = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
    const Box box = covering(x, y, w, h).intersected(limit);
    if (!box.empty()) {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.x1 - box.x0, box.y1 - box.y0);
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
            cairo_t* cr = cairo_create(image);
            cairo_set_source_surface(cr, recording, -box.x0, -box.y0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(image);
            drawing.image = image;
            drawing.box = box;
        } else {
            cairo_surface_destroy(image);
        }
    }
    cairo_surface_destroy(recording);
}

} // namespace

struct Compositor::Impl {
    unsigned char* pixels{nullptr};
    int width{0};
    int height{0};
    int stride{0};
    double scale{1};
    bool fresh{true}; // a new target: compose all of it
    std::uint64_t frame{0};
    std::uint64_t drawings{0};
    std::unordered_map<const View*, std::unique_ptr<Kept>> kept;
    std::unordered_map<const View*, Shown> shown;
    std::vector<Item> items;
    // compose's list of the views that did not change, kept for its capacity.
    struct Unchanged {
        std::size_t order{0}; // in the last frame's paint order
        Box own;
    };
    std::vector<Unchanged> unchanged;

    Kept& keptFor(View& view)
    {
        auto& slot = kept[&view];
        if (!slot || slot->view.lock().get() != &view) { // new, or another view at a freed address
            slot = std::make_unique<Kept>();
            slot->view = view.weakView();
        }
        slot->seen = frame;
        return *slot;
    }

    // Sets the current path to the view's outline in device pixels.
    void outline(cairo_t* cr, const Item& item) const
    {
        cairo_matrix_t saved;
        cairo_get_matrix(cr, &saved);
        cairo_identity_matrix(cr);
        cairo_translate(cr, item.dx, item.dy);
        cairo_scale(cr, scale, scale);
        cairo_new_path(cr);
        Snapshot::outline(*item.view).appendTo(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_set_matrix(cr, &saved);
    }

    // Adds `view`'s subtree to the items; `dx, dy` is its superview's content origin in device
    // pixels (as cairo's translations add up), `clip` what its ancestors' clipping leaves.
    void walk(View& view, double dx, double dy, const Box& clip, std::uint64_t parentKey)
    {
        if (!Snapshot::isDrawn(view))
            return;
        const Rect frame = view.frame().standardized();
        const Rect bounds = view.bounds();
        const auto layer = view.layer();
        Item item;
        item.view = &view;
        item.owner = view.sharedView();
        item.alpha = std::clamp(view.presentationAlpha(), 0.0, 1.0);
        item.dx = dx + scale * frame.origin.x;
        item.dy = dy + scale * frame.origin.y;
        item.ox = static_cast<int>(std::floor(item.dx));
        item.oy = static_cast<int>(std::floor(item.dy));
        const double fx = item.dx - item.ox;
        const double fy = item.dy - item.oy;
        item.seeThrough = isSeeThrough(view);
        item.clips = view.clipsToBounds();
        const Box local = covering(fx, fy, frame.width() * scale, frame.height() * scale);

        Kept& kept = keptFor(view);
        item.kept = &kept;
        const Color background = view.backgroundColor().value_or(Color::clear());
        const std::uint64_t contentKey = Key()
                                             .add(frame.size.width).add(frame.size.height).add(bounds.origin.x)
                                             .add(bounds.origin.y).add(scale).add(fx).add(fy).add(background)
                                             .add(layer->cornerRadius()).add(item.clips).add(item.seeThrough)
                                             .value();
        if (!kept.content.valid || kept.content.key != contentKey || view.needsDisplay()) {
            render(kept.content, scale, fx, fy, local, [&](GraphicsContext& c) { Snapshot::drawContent(view, c); });
            kept.content.key = contentKey;
            ++kept.version;
            ++drawings;
        }
        const std::uint64_t borderKey = Key()
                                            .add(frame.size.width).add(frame.size.height).add(scale).add(fx).add(fy)
                                            .add(layer->cornerRadius()).add(layer->borderWidth())
                                            .add(layer->borderColor())
                                            .value();
        if (!kept.border.valid || kept.border.key != borderKey) {
            if (layer->borderWidth() > 0) {
                render(kept.border, scale, fx, fy, local, [&](GraphicsContext& c) { Snapshot::drawBorder(view, c); });
                ++drawings;
            } else {
                kept.border.clear();
                kept.border.valid = true;
            }
            kept.border.key = borderKey;
            ++kept.version;
        }
        Box own = kept.content.box.united(kept.border.box);
        if (item.seeThrough)
            own = own.united(local);
        item.own = own.offset(item.ox, item.oy).intersected(clip);
        // The drawing order is compared apart (compose): a key of it would miss reordered
        // subtrees and views that keep their neighbours.
        item.key = Key().add(parentKey).add(kept.version).add(item.ox).add(item.oy).add(item.alpha)
                       .add(item.seeThrough).value();

        const std::size_t index = items.size();
        items.push_back(item);
        Box childClip = clip;
        Key childKey;
        childKey.add(parentKey).add(&view).add(item.alpha);
        if (item.clips) {
            childClip = clip.intersected(local.offset(item.ox, item.oy));
            childKey.add(item.dx).add(item.dy).add(frame.size.width).add(frame.size.height).add(layer->cornerRadius());
        }
        const double cx = item.dx + scale * -bounds.origin.x;
        const double cy = item.dy + scale * -bounds.origin.y;
        // A copy: a drawRect run above may have changed the tree.
        const auto subviews = view.subviews();
        for (const auto& subview : subviews)
            walk(*subview, cx, cy, childClip, childKey.value());
        Box subtree = items[index].own;
        for (std::size_t i = index + 1; i < items.size(); i = items[i].end)
            subtree = subtree.united(items[i].subtree);
        items[index].subtree = subtree;
        items[index].end = items.size();
    }

    void paint(cairo_t* cr, const Drawing& drawing, const Item& item) const
    {
        if (!drawing.image)
            return;
        cairo_set_source_surface(cr, drawing.image, item.ox + drawing.box.x0, item.oy + drawing.box.y0);
        cairo_rectangle(cr, item.ox + drawing.box.x0, item.oy + drawing.box.y0, drawing.box.x1 - drawing.box.x0,
                        drawing.box.y1 - drawing.box.y0);
        cairo_fill(cr);
    }

    void composeItem(cairo_t* cr, std::size_t index, const Box& area) const
    {
        const Item& item = items[index];
        if (!item.subtree.intersects(area))
            return;
        const bool group = item.alpha < 1;
        if (group)
            cairo_push_group(cr);
        if (item.seeThrough) {
            // The window system shows the layer's own surface there: the drawing is see-through.
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            outline(cr, item);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        paint(cr, item.kept->content, item);
        if (item.end > index + 1) {
            cairo_save(cr);
            if (item.clips) {
                outline(cr, item);
                cairo_clip(cr);
            }
            for (std::size_t i = index + 1; i < item.end; i = items[i].end)
                composeItem(cr, i, area);
            cairo_restore(cr);
        }
        paint(cr, item.kept->border, item);
        if (group) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, item.alpha);
        }
    }
};

Compositor::Compositor() : m_impl(std::make_unique<Impl>()) {}

Compositor::~Compositor() = default;

void Compositor::setTarget(unsigned char* pixels, int width, int height, int stride, double scale)
{
    Impl& impl = *m_impl;
    impl.pixels = pixels;
    impl.width = width;
    impl.height = height;
    impl.stride = stride;
    impl.scale = scale > 0 ? scale : 1;
    impl.fresh = true;
}

std::uint64_t Compositor::drawings() const { return m_impl->drawings; }

std::vector<Rect> Compositor::compose(View& root, bool everything)
{
    DISPATCH_ASSERT_MAIN();
    Impl& impl = *m_impl;
    if (!impl.pixels || impl.width <= 0 || impl.height <= 0)
        return {};
    ++impl.frame;
    const Box full{0, 0, impl.width, impl.height};
    impl.items.clear();
    // As Snapshot::draw places the root: its frame's origin cancels out.
    const Rect rootFrame = root.frame().standardized();
    impl.walk(root, impl.scale * -rootFrame.origin.x, impl.scale * -rootFrame.origin.y, full, 0);

    // What changed: the old and new pixels of every view whose look or place differs.
    cairo_region_t* damage = cairo_region_create();
    auto add = [&](const Box& b) {
        const Box in = b.intersected(full);
        if (in.empty())
            return;
        const cairo_rectangle_int_t r{in.x0, in.y0, in.x1 - in.x0, in.y1 - in.y0};
        cairo_region_union_rectangle(damage, &r);
    };
    if (everything || impl.fresh)
        add(full);
    std::unordered_map<const View*, Shown> shown;
    shown.reserve(impl.items.size());
    // The views that look the same and lie in the same place, in paint order with their last
    // frame's place in it; the others' old and new pixels are damaged whole.
    auto& unchanged = impl.unchanged;
    unchanged.clear();
    bool reordered = false;
    for (std::size_t i = 0; i < impl.items.size(); ++i) {
        const Item& item = impl.items[i];
        shown[item.view] = Shown{item.view->weakView(), item.own, item.key, i};
        const auto old = impl.shown.find(item.view);
        const bool same = old != impl.shown.end() && old->second.view.lock().get() == item.view;
        if (same && old->second.key == item.key && old->second.own == item.own) {
            if (!item.own.empty()) {
                reordered = reordered || (!unchanged.empty() && old->second.order < unchanged.back().order);
                unchanged.push_back({old->second.order, item.own});
            }
            impl.shown.erase(old);
            continue;
        }
        add(item.own);
        if (old != impl.shown.end()) {
            add(old->second.own);
            impl.shown.erase(old);
        }
    }
    for (const auto& [view, gone] : impl.shown)
        add(gone.own);
    // Two unchanged views whose order turned: where they overlap, the other one is on top now.
    // (Where a changed view lies is damaged already.)
    if (reordered && unchanged.size() > kMaxOrdered) {
        add(full);
    } else if (reordered) {
        for (std::size_t i = 0; i < unchanged.size(); ++i)
            for (std::size_t j = i + 1; j < unchanged.size(); ++j)
                if (unchanged[j].order < unchanged[i].order)
                    add(unchanged[i].own.intersected(unchanged[j].own));
    }
    impl.shown = std::move(shown);
    impl.fresh = false;

    std::vector<Box> areas;
    const int count = cairo_region_num_rectangles(damage);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(damage, i, &r);
        areas.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
    }
    cairo_region_destroy(damage);
    merge(areas);

    std::vector<Rect> changed;
    if (!areas.empty()) {
        cairo_surface_t* target =
            cairo_image_surface_create_for_data(impl.pixels, CAIRO_FORMAT_ARGB32, impl.width, impl.height, impl.stride);
        cairo_t* cr = cairo_create(target);
        for (const Box& area : areas) {
            cairo_save(cr);
            cairo_rectangle(cr, area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
            cairo_clip(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            for (std::size_t i = 0; i < impl.items.size(); i = impl.items[i].end)
                impl.composeItem(cr, i, area);
            cairo_restore(cr);
            changed.push_back(Rect{static_cast<double>(area.x0), static_cast<double>(area.y0),
                                   static_cast<double>(area.x1 - area.x0), static_cast<double>(area.y1 - area.y0)});
        }
        cairo_destroy(cr);
        cairo_surface_flush(target);
        cairo_surface_destroy(target);
    }

    impl.items.clear(); // holds the views: none may outlive its tree because of a frame
    // Drawings of views that are gone, or have not been on screen for a while.
    std::erase_if(impl.kept, [&](const auto& entry) {
        return entry.second->view.expired() || entry.second->seen + kRetainFrames < impl.frame;
    });
    return changed;
}

} // namespace ui
