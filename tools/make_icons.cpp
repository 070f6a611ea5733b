// Draws the player's control images: white glyphs on a transparent ground, on a 24-point
// canvas, written as <name>@2x.png and <name>@3x.png into the folder given.
//
//     make_icons Resources/player
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Glyph coordinates are in these points; scale 2 gives a 48-pixel image and scale 3 gives 72.
constexpr double canvas = 24; // points
constexpr double stroke = 2;

using Draw = std::function<void(cairo_t*)>;

// Round caps and joins soften every glyph; cairo_stroke also clears the path for the next shape.
void strokeWhite(cairo_t* cr, double width = stroke)
{
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Four quarter arcs run clockwise from the top-right corner; the new sub-path keeps the first arc
// from being joined to any current point.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void play(cairo_t* cr)
{
    cairo_move_to(cr, 8, 5);
    cairo_line_to(cr, 19, 12);
    cairo_line_to(cr, 8, 19);
    cairo_close_path(cr);
    // The path is kept so the following stroke can round the triangle's corners.
    cairo_fill_preserve(cr);
    strokeWhite(cr, 1.5); // rounds the corners
}

void pauseGlyph(cairo_t* cr)
{
    roundedRect(cr, 6, 5, 4, 14, 1);
    roundedRect(cr, 14, 5, 4, 14, 1);
    cairo_fill(cr);
}

// Four corner marks; `inward` turns each one round its corner point.
void corners(cairo_t* cr, bool inward)
{
    const double near = 4, far = 20, arm = 5;
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the right side and bit 1 the bottom, so i runs through all four
        // corners.
        const double sx = (i & 1) ? -1 : 1; // +1: the left side
        const double sy = (i & 2) ? -1 : 1; // +1: the top side
        const double cx = sx > 0 ? near : far;
        const double cy = sy > 0 ? near : far;
        // For i = 0 the mark runs 4,9 → 4,4 → 9,4; inward it runs 4,9 → 9,9 → 9,4, with its bend
        // moved to 9,9.
        if (!inward) {
            cairo_move_to(cr, cx, cy + sy * arm);
            cairo_line_to(cr, cx, cy);
            cairo_line_to(cr, cx + sx * arm, cy);
        } else {
            const double px = cx + sx * arm, py = cy + sy * arm;
            cairo_move_to(cr, cx, py);
            cairo_line_to(cr, px, py);
            cairo_line_to(cr, px, cy);
        }
    }
    // Each move_to starts a new sub-path, so one stroke draws all four marks.
    strokeWhite(cr);
}

void fullscreen(cairo_t* cr) { corners(cr, false); }
void fullscreenExit(cairo_t* cr) { corners(cr, true); }

void caption(cairo_t* cr)
{
    roundedRect(cr, 3, 5, 18, 14, 2.5);
    strokeWhite(cr);
    // Two lines of text, each a short and a long dash.
    cairo_move_to(cr, 7, 11);
    cairo_line_to(cr, 9, 11);
    cairo_move_to(cr, 12, 11);
    cairo_line_to(cr, 17, 11);
    cairo_move_to(cr, 7, 15);
    cairo_line_to(cr, 12, 15);
    cairo_move_to(cr, 15, 15);
    cairo_line_to(cr, 17, 15);
    strokeWhite(cr);
}

void volume(cairo_t* cr)
{
    cairo_move_to(cr, 3, 9);
    cairo_line_to(cr, 7, 9);
    cairo_line_to(cr, 12, 4.5);
    cairo_line_to(cr, 12, 19.5);
    cairo_line_to(cr, 7, 15);
    cairo_line_to(cr, 3, 15);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    strokeWhite(cr, 1);
    // Arcs around the speaker's centre 12,12 spanning ±45° form two sound waves.
    for (double r : {4.0, 8.0}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 12, 12, r, -M_PI / 4, M_PI / 4);
    }
    strokeWhite(cr);
}

void brightness(cairo_t* cr)
{
    cairo_arc(cr, 12, 12, 4, 0, 2 * M_PI);
    cairo_fill(cr);
    // Eight rays at 45° steps run from radius 7 to 9.5, leaving a gap around the disc of radius 4.
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        cairo_move_to(cr, 12 + 7 * std::cos(a), 12 + 7 * std::sin(a));
        cairo_line_to(cr, 12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a));
    }
    strokeWhite(cr);
}

void closeGlyph(cairo_t* cr)
{
    cairo_move_to(cr, 6, 6);
    cairo_line_to(cr, 18, 18);
    cairo_move_to(cr, 18, 6);
    cairo_line_to(cr, 6, 18);
    strokeWhite(cr, 2.5);
}

void checkmark(cairo_t* cr)
{
    cairo_move_to(cr, 5, 12.5);
    cairo_line_to(cr, 10, 17.5);
    cairo_line_to(cr, 19, 7);
    strokeWhite(cr, 2.5);
}

bool write(const std::string& path, int scale, const Draw& draw)
{
    // Scaling the context by the same factor lets each glyph draw in 24-point coordinates at any
    // pixel size.
    const int side = static_cast<int>(canvas * scale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    draw(cr);
    // Errors while drawing surface in the context status, so both it and the PNG write decide
    // success.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
                    cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::vector<std::pair<const char*, Draw>> glyphs = {
        {"play", play},           {"pause", pauseGlyph},           {"fullscreen", fullscreen},
        {"fullscreen_exit", fullscreenExit}, {"caption", caption}, {"volume", volume},
        {"brightness", brightness}, {"close", closeGlyph},          {"checkmark", checkmark},
    };
    bool ok = true;
    for (const auto& [name, draw] : glyphs)
        for (int scale : {2, 3})
            ok = write(folder + "/" + name + "@" + std::to_string(scale) + "x.png", scale, draw) && ok;
    // Returns 1 if any image failed and 2 for wrong usage.
    return ok ? 0 : 1;
}
