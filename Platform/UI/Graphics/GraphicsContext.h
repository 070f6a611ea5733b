#pragma once

#include "Platform/UI/Graphics/Color.h"
#include "Platform/UI/Graphics/Geometry.h"

#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

class BezierPath;
class Image;

// A drawing destination backed by a cairo context. Coordinates are points; the context's
// transformation maps them to device pixels. Fill and stroke colours are part of the graphics
// state (black at first) and are saved and restored with it.
//
// `current()` is the context that drawing goes to: a per-thread stack that image contexts and
// the snapshot push while they draw. Views draw in `drawRect` through `GraphicsContext::current()`.
class GraphicsContext {
public:
    // Draws through `cr` (takes a reference of its own; the caller keeps its own).
    explicit GraphicsContext(cairo_t* cr);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The top of this thread's stack, or nullptr when nothing is drawing.
    static GraphicsContext* current();
    static void push(GraphicsContext& context);
    static void pop();
    // Takes the context off this thread's stack wherever it is (image contexts ended out of order).
    static void remove(GraphicsContext& context);

    // Makes a context current for the scope's lifetime.
    class Scope {
    public:
        explicit Scope(GraphicsContext& context) { push(context); }
        ~Scope() { pop(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    cairo_t* cairo() const { return m_cr; }

    void saveState();
    void restoreState();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Intersects the clip with a rectangle or with a path (even-odd off: non-zero winding).
    void clipToRect(const Rect& rect);
    void clipToPath(const BezierPath& path);

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    Color fillColor() const { return m_state.back().fill; }
    Color strokeColor() const { return m_state.back().stroke; }
    // Multiplies everything drawn by this alpha (graphics state, 1 at first).
    void setAlpha(double alpha);
    double alpha() const { return m_state.back().alpha; }

    // Fills with the fill colour (source over) / replaces the pixels with transparency.
    void fillRect(const Rect& rect);
    void clearRect(const Rect& rect);
    // Strokes the rectangle's outline centred on its edges with the stroke colour.
    void strokeRect(const Rect& rect, double lineWidth);
    // Fill with the fill colour and stroke with the stroke colour, using the path's own line
    // width, cap and join.
    void fillPath(const BezierPath& path);
    void strokePath(const BezierPath& path);
    // Draws the image stretched into the rectangle.
    void drawImage(const Image& image, const Rect& rect);

private:
    struct State {
        Color fill{0, 0, 0, 1};
        Color stroke{0, 0, 0, 1};
        double alpha{1};
    };
    void setSource(const Color& color);

    cairo_t* m_cr{nullptr};
    std::vector<State> m_state{State{}};
};

} // namespace ui
