#include "Platform/UI/X11/X11Display.h"

#include "Platform/Foundation/Environment.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Dev/Snapshot.h"
#include "Platform/UI/Graphics/GraphicsContext.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Platform/UI/Views/View.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace ui {

namespace {

constexpr const char* kOpenFailedLog = "X11: cannot open the display ";
constexpr const char* kAlreadyOpenLog = "X11: a display is open already; not opening ";
constexpr const char* kNoArgbLog = "X11: no 32-bit TrueColor visual; the views are drawn without alpha";
constexpr const char* kErrorLog = "X11 error: ";
constexpr const char* kBadScreen = "Bad value of --screen (WxH in points, both positive): ";
constexpr const char* kBadScale = "Bad value of --scale (a positive number): ";
constexpr int kTouchId = 0;

X11Display* s_current = nullptr;

// X errors of any connection in the process (mpv's too, on its threads): logged, never fatal.
int onError(::Display* display, XErrorEvent* event)
{
    char text[160] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    foundation::Log::system(std::string(kErrorLog) + text + " (request " + std::to_string(event->request_code) + ")");
    return 0;
}

std::optional<double> positiveNumber(const std::string& text)
{
    const auto value = Application::parseNumber(text);
    return value && *value > 0 ? value : std::nullopt;
}

// The connection, shared with the surfaces so that a layer outliving the display stays safe.
struct Connection {
    ::Display* display{nullptr};
    ::Window parking{0}; // unmapped parent of surfaces that are in no shown window
    std::vector<class X11Surface*> surfaces;
    // Windows of layers that are gone, parked until mpv has taken its own child window out of
    // them: destroying them under mpv would fail its own calls on them.
    std::vector<::Window> retired;

    void destroyRetired()
    {
        std::erase_if(retired, [this](::Window id) {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, id, &root, &parent, &children, &count) && children)
                XFree(children);
            if (count != 0)
                return false;
            XDestroyWindow(display, id);
            return true;
        });
    }
};

// A MetalLayer's child window.
class X11Surface final : public MetalLayer::Surface {
public:
    explicit X11Surface(std::shared_ptr<Connection> connection) : m_connection(std::move(connection))
    {
        ::Display* d = m_connection->display;
        const int screen = DefaultScreen(d);
        m_id = XCreateSimpleWindow(d, m_connection->parking, 0, 0, 1, 1, 0, BlackPixel(d, screen), BlackPixel(d, screen));
        m_parent = m_connection->parking;
        m_connection->surfaces.push_back(this);
    }
    ~X11Surface() override
    {
        park();
        std::erase(m_connection->surfaces, this);
        if (m_connection->display)
            m_connection->retired.push_back(m_id);
    }

    std::int64_t handle() const override { return static_cast<std::int64_t>(m_id); }

    // Shows the surface at `x, y, w, h` in `parent`, or hides it.
    void place(::Window parent, int x, int y, int w, int h, bool shown)
    {
        ::Display* d = m_connection->display;
        shown = shown && w > 0 && h > 0;
        if (parent != m_parent) {
            if (m_mapped)
                XUnmapWindow(d, m_id);
            m_mapped = false;
            XReparentWindow(d, m_id, parent, x, y);
            m_parent = parent;
            m_x = x;
            m_y = y;
        }
        if (shown && (x != m_x || y != m_y || w != m_w || h != m_h)) {
            XMoveResizeWindow(d, m_id, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
            m_x = x;
            m_y = y;
            m_w = w;
            m_h = h;
        }
        if (shown != m_mapped) {
            if (shown)
                XMapWindow(d, m_id);
            else
                XUnmapWindow(d, m_id);
            m_mapped = shown;
        }
    }
    void hide() { place(m_parent, m_x, m_y, m_w, m_h, false); }
    void park()
    {
        if (m_connection->display)
            place(m_connection->parking, 0, 0, m_w, m_h, false);
    }

    ::Window parent() const { return m_parent; }
    bool m_seen{false};

private:
    std::shared_ptr<Connection> m_connection;
    ::Window m_id{0};
    ::Window m_parent{0};
    int m_x{0};
    int m_y{0};
    int m_w{1};
    int m_h{1};
    bool m_mapped{false};
};

// What a frame's drawing depends on, folded into one number.
class Signature {
public:
    template <typename T>
    void add(const T& value)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            m_hash = (m_hash ^ bytes[i]) * 1099511628211ull;
    }
    void add(const Rect& r)
    {
        for (double v : {r.origin.x, r.origin.y, r.size.width, r.size.height})
            add(v);
    }
    std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash{1469598103934665603ull};
};

} // namespace

struct X11Display::Impl {
    struct Top {
        std::weak_ptr<Window> window;
        const Window* key{nullptr};
        ::Window topLevel{0};
        ::Window overlay{0};
        GC gc{nullptr};
        int width{0};
        int height{0};
        double scale{1};
        cairo_surface_t* buffer{nullptr};
        XImage* image{nullptr};
        std::uint64_t signature{0};
        bool drawn{false};
        bool exposed{false};
        bool pressed{false};
    };

    std::shared_ptr<Connection> connection;
    std::string name;
    int screen{0};
    ::Window root{0};
    Visual* visual{nullptr};
    int depth{24};
    Colormap colormap{0};
    Atom wmProtocols{0};
    Atom wmDelete{0};
    bool compositor{false};
    std::vector<std::unique_ptr<Top>> tops;
    std::vector<std::weak_ptr<Window>> closing;

    ::Display* display() const { return connection->display; }

    Top* topFor(const Window& window) const
    {
        for (const auto& top : tops)
            if (top->key == &window)
                return top.get();
        return nullptr;
    }

    Top* topForX(::Window id) const
    {
        for (const auto& top : tops)
            if (top->topLevel == id || top->overlay == id)
                return top.get();
        return nullptr;
    }

    void freeBuffer(Top& top)
    {
        if (top.image) {
            top.image->data = nullptr; // cairo owns the pixels
            XDestroyImage(top.image);
            top.image = nullptr;
        }
        if (top.buffer) {
            cairo_surface_destroy(top.buffer);
            top.buffer = nullptr;
        }
    }

    void show(const std::shared_ptr<Window>& window)
    {
        ::Display* d = display();
        auto top = std::make_unique<Top>();
        top->window = window;
        top->key = window.get();
        sizeFor(*top, *window);
        const auto w = static_cast<unsigned>(top->width);
        const auto h = static_cast<unsigned>(top->height);

        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(d, screen);
        attributes.event_mask = StructureNotifyMask;
        top->topLevel = XCreateWindow(d, root, 0, 0, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel | CWEventMask, &attributes);
        XStoreName(d, top->topLevel, kTitle);
        XSetWMProtocols(d, top->topLevel, &wmDelete, 1);
        fixSize(*top);

        XSetWindowAttributes over{};
        over.override_redirect = True;
        over.colormap = colormap;
        over.border_pixel = 0;
        over.background_pixel = 0;
        over.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask;
        top->overlay = XCreateWindow(d, root, 0, 0, w, h, 0, depth, InputOutput, visual,
                                     CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &over);
        top->gc = XCreateGC(d, top->overlay, 0, nullptr);
        XMapWindow(d, top->topLevel);
        XMapRaised(d, top->overlay);
        tops.push_back(std::move(top));
    }

    // The window's bounds in pixels at the main screen's scale.
    static void sizeFor(Top& top, const Window& window)
    {
        top.scale = Screen::main().scale() > 0 ? Screen::main().scale() : 1;
        top.width = std::max(1, static_cast<int>(std::lround(window.bounds().size.width * top.scale)));
        top.height = std::max(1, static_cast<int>(std::lround(window.bounds().size.height * top.scale)));
    }

    // The window manager keeps the top-level at the window's size.
    void fixSize(Top& top)
    {
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = top.width;
        hints.min_height = hints.max_height = top.height;
        XSetWMNormalHints(display(), top.topLevel, &hints);
    }

    // Follows a window whose size changed (the interface turned).
    void resize(Top& top, const Window& window)
    {
        const int width = top.width;
        const int height = top.height;
        sizeFor(top, window);
        if (width == top.width && height == top.height)
            return;
        freeBuffer(top);
        fixSize(top);
        const auto w = static_cast<unsigned>(top.width);
        const auto h = static_cast<unsigned>(top.height);
        XResizeWindow(display(), top.topLevel, w, h);
        XResizeWindow(display(), top.overlay, w, h);
        top.drawn = false;
    }

    void remove(Top& top)
    {
        ::Display* d = display();
        // The surfaces outlive the top-level: back to the parking window before it goes.
        for (X11Surface* surface : connection->surfaces)
            if (surface->parent() == top.topLevel)
                surface->park();
        freeBuffer(top);
        XFreeGC(d, top.gc);
        XDestroyWindow(d, top.overlay);
        XDestroyWindow(d, top.topLevel);
        std::erase_if(tops, [&](const auto& t) { return t.get() == &top; });
    }

    // The overlay sits on the top-level wherever the window manager put it, above it.
    void follow(Top& top)
    {
        ::Display* d = display();
        int x = 0;
        int y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, top.topLevel, root, 0, 0, &x, &y, &child);
        XMoveWindow(d, top.overlay, x, y);
        XRaiseWindow(d, top.overlay);
    }

    void touch(Top& top, int type, int x, int y)
    {
        auto window = top.window.lock();
        if (!window)
            return;
        const Point at{x / top.scale, y / top.scale};
        TouchInjector& touches = window->touchInjector();
        if (type == ButtonPress) {
            if (top.pressed)
                touches.cancelled(kTouchId);
            top.pressed = true;
            touches.began(kTouchId, at);
        } else if (type == MotionNotify) {
            if (top.pressed)
                touches.moved(kTouchId, at);
        } else if (top.pressed) {
            top.pressed = false;
            touches.ended(kTouchId, at);
        }
    }

    void handle(XEvent& event)
    {
        Top* top = topForX(event.xany.window);
        if (!top)
            return;
        switch (event.type) {
        case ButtonPress:
        case ButtonRelease:
            if (event.xbutton.button == Button1 && event.xany.window == top->overlay)
                touch(*top, event.type, event.xbutton.x, event.xbutton.y);
            break;
        case MotionNotify:
            if (event.xany.window == top->overlay)
                touch(*top, event.type, event.xmotion.x, event.xmotion.y);
            break;
        case Expose:
            top->exposed = true;
            break;
        case ConfigureNotify:
        case ReparentNotify:
            if (event.xany.window == top->topLevel)
                follow(*top);
            break;
        case MapNotify:
            if (event.xany.window == top->topLevel) {
                XMapRaised(display(), top->overlay);
                follow(*top);
            }
            break;
        case UnmapNotify:
            if (event.xany.window == top->topLevel)
                XUnmapWindow(display(), top->overlay);
            break;
        case ClientMessage:
            if (event.xclient.message_type == wmProtocols && static_cast<Atom>(event.xclient.data.l[0]) == wmDelete)
                closing.push_back(top->window);
            break;
        default:
            break;
        }
    }

    // Places the surfaces of `view`'s subtree and folds what is drawn into `signature`;
    // true when a view that is drawn needs display.
    bool walk(View& view, Top& top, bool shown, bool drawn, Signature& signature)
    {
        const bool parentDrawn = drawn;
        shown = shown && !view.isHidden();
        const double alpha = view.presentationAlpha();
        drawn = drawn && shown && alpha > 0;
        bool needsDisplay = drawn && view.needsDisplay();
        const auto layer = view.layer();
        if (parentDrawn) {
            signature.add(&view);
            signature.add(drawn);
        }
        // What is not drawn (hidden, or fully transparent with its subtree) cannot change
        // the picture: a hidden control bar that follows the playback draws nothing.
        if (drawn) {
            signature.add(view.frame());
            signature.add(view.bounds());
            signature.add(alpha);
            const Color background = view.backgroundColor().value_or(Color::clear());
            for (double v : {background.red, background.green, background.blue, background.alpha, layer->cornerRadius(),
                             layer->borderWidth(), layer->borderColor().red, layer->borderColor().green,
                             layer->borderColor().blue, layer->borderColor().alpha})
                signature.add(v);
            signature.add(layer->masksToBounds());
        }
        if (auto* metal = dynamic_cast<MetalLayer*>(layer.get())) {
            if (auto* surface = dynamic_cast<X11Surface*>(metal->surface())) {
                const Rect r = view.convertRect(view.bounds(), nullptr);
                const int x = static_cast<int>(std::lround(r.minX() * top.scale));
                const int y = static_cast<int>(std::lround(r.minY() * top.scale));
                const int w = static_cast<int>(std::lround(r.maxX() * top.scale)) - x;
                const int h = static_cast<int>(std::lround(r.maxY() * top.scale)) - y;
                surface->place(top.topLevel, x, y, w, h, shown);
                surface->m_seen = true;
            }
        }
        const auto subviews = view.subviews();
        if (drawn)
            signature.add(subviews.size());
        for (const auto& subview : subviews)
            needsDisplay = walk(*subview, top, shown, drawn, signature) || needsDisplay;
        return needsDisplay;
    }

    bool draw(Top& top, Window& window)
    {
        ::Display* d = display();
        if (!top.buffer) {
            top.buffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, top.width, top.height);
            if (cairo_surface_status(top.buffer) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(top.buffer);
                top.buffer = nullptr;
                return false;
            }
            top.image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                     reinterpret_cast<char*>(cairo_image_surface_get_data(top.buffer)),
                                     static_cast<unsigned>(top.width), static_cast<unsigned>(top.height), 32,
                                     cairo_image_surface_get_stride(top.buffer));
            if (!top.image) {
                freeBuffer(top);
                return false;
            }
            // Cairo's pixels are 32-bit words in the machine's order.
            top.image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        }
        cairo_t* cr = cairo_create(top.buffer);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, top.scale, top.scale);
        {
            GraphicsContext context(cr);
            Snapshot::draw(window, context);
        }
        cairo_destroy(cr);
        cairo_surface_flush(top.buffer);
        XPutImage(d, top.overlay, top.gc, top.image, 0, 0, 0, 0, static_cast<unsigned>(top.width),
                  static_cast<unsigned>(top.height));
        return true;
    }
};

X11Display::X11Display(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

std::unique_ptr<X11Display> X11Display::open(const std::string& name)
{
    DISPATCH_ASSERT_MAIN();
    const std::string shown = name.empty() ? foundation::Environment::value("DISPLAY").value_or("") : name;
    if (s_current) {
        foundation::Log::system(kAlreadyOpenLog + shown);
        return nullptr;
    }
    XSetErrorHandler(onError);
    ::Display* d = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!d) {
        foundation::Log::system(kOpenFailedLog + shown);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->connection = std::make_shared<Connection>();
    impl->connection->display = d;
    impl->name = shown;
    impl->screen = DefaultScreen(d);
    impl->root = RootWindow(d, impl->screen);
    impl->connection->parking = XCreateSimpleWindow(d, impl->root, 0, 0, 1, 1, 0, 0, 0);
    impl->wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
    impl->wmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    const std::string cm = "_NET_WM_CM_S" + std::to_string(impl->screen);
    impl->compositor = XGetSelectionOwner(d, XInternAtom(d, cm.c_str(), False)) != None;
    XVisualInfo info{};
    if (XMatchVisualInfo(d, impl->screen, 32, TrueColor, &info)) {
        impl->visual = info.visual;
        impl->depth = 32;
    } else {
        foundation::Log::system(kNoArgbLog);
        impl->visual = DefaultVisual(d, impl->screen);
        impl->depth = DefaultDepth(d, impl->screen);
    }
    impl->colormap = XCreateColormap(d, impl->root, impl->visual, AllocNone);
    if (!impl->compositor)
        foundation::Log::system(kNoCompositorLog);

    std::unique_ptr<X11Display> display(new X11Display(std::move(impl)));
    s_current = display.get();
    MetalLayer::setSurfaceFactory([connection = display->m_impl->connection]() -> std::unique_ptr<MetalLayer::Surface> {
        if (!connection->display)
            return nullptr;
        return std::make_unique<X11Surface>(connection);
    });
    XFlush(d);
    display->scheduleFrame();
    return display;
}

X11Display::~X11Display()
{
    DISPATCH_ASSERT_MAIN();
    if (m_timer)
        dispatch::RunLoop::main().cancelTimer(m_timer);
    MetalLayer::setSurfaceFactory({});
    XSetErrorHandler(onError);
    while (!m_impl->tops.empty())
        m_impl->remove(*m_impl->tops.back());
    ::Display* d = m_impl->display();
    for (X11Surface* surface : m_impl->connection->surfaces)
        surface->park();
    XFreeColormap(d, m_impl->colormap);
    XDestroyWindow(d, m_impl->connection->parking); // with the surfaces and retired windows in it
    XCloseDisplay(d);
    m_impl->connection->display = nullptr;
    s_current = nullptr;
}

X11Display* X11Display::current() { return s_current; }

bool X11Display::wanted(const std::vector<std::string>& arguments)
{
    const auto display = foundation::Environment::value("DISPLAY");
    if (!display || display->empty())
        return false;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].starts_with(Application::kHeadlessOption))
            return false;
    return true;
}

bool X11Display::applyScreenOptions(const std::vector<std::string>& arguments, std::string& error)
{
    std::optional<Size> size;
    std::optional<double> scale;
    const std::string screenOption = kScreenOption;
    const std::string scaleOption = kScaleOption;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.starts_with(screenOption)) {
            const std::string value = argument.substr(screenOption.size());
            const auto cross = value.find('x');
            const auto w = cross == std::string::npos ? std::nullopt : positiveNumber(value.substr(0, cross));
            const auto h = cross == std::string::npos ? std::nullopt : positiveNumber(value.substr(cross + 1));
            if (!w || !h) {
                error = kBadScreen + value;
                return false;
            }
            size = Size{*w, *h};
        } else if (argument.starts_with(scaleOption)) {
            const std::string value = argument.substr(scaleOption.size());
            scale = positiveNumber(value);
            if (!scale) {
                error = kBadScale + value;
                return false;
            }
        }
    }
    if (size)
        Screen::main().setBounds(Rect{Point{0, 0}, *size});
    if (scale) {
        Screen::main().setScale(*scale);
        Screen::main().setNativeScale(*scale);
    }
    return true;
}

void X11Display::scheduleFrame()
{
    m_timer = dispatch::RunLoop::main().addTimer(kFrameSeconds, [this] {
        m_timer = 0;
        frame();
        scheduleFrame();
    });
}

void X11Display::frame()
{
    DISPATCH_ASSERT_MAIN();
    Impl& impl = *m_impl;
    ::Display* d = impl.display();
    // mpv sets the process-wide handler too, and resets it when its output closes.
    XSetErrorHandler(onError);

    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        impl.handle(event);
    }

    for (auto& weak : std::exchange(impl.closing, {})) {
        auto window = weak.lock();
        if (!window)
            continue;
        window->setHidden(true);
        if (auto* top = impl.topFor(*window))
            impl.remove(*top);
        window->setRootViewController(nullptr);
        if (m_closeHandler)
            m_closeHandler(*window);
        else
            Application::shared().stop();
    }

    // Top-levels for the shown windows, none for the others.
    const auto windows = Application::shared().windows();
    for (std::size_t i = impl.tops.size(); i-- > 0;) {
        Impl::Top& top = *impl.tops[i];
        auto window = top.window.lock();
        if (!window || window->isHidden() || !window->isVisible())
            impl.remove(top);
    }
    for (const auto& window : windows)
        if (window->isVisible() && !window->isHidden() && !impl.topFor(*window))
            impl.show(window);

    for (X11Surface* surface : impl.connection->surfaces)
        surface->m_seen = false;
    const auto start = std::chrono::steady_clock::now();
    bool drew = false;
    for (const auto& top : impl.tops) {
        auto window = top->window.lock();
        if (!window)
            continue;
        window->layoutIfNeeded();
        impl.resize(*top, *window);
        Signature signature;
        const bool needsDisplay = impl.walk(*window, *top, true, true, signature);
        if (top->drawn && !top->exposed && !needsDisplay && signature.value() == top->signature)
            continue;
        if (impl.draw(*top, *window)) {
            top->drawn = true;
            top->exposed = false;
            top->signature = signature.value();
            drew = true;
        }
    }
    for (X11Surface* surface : impl.connection->surfaces)
        if (!surface->m_seen)
            surface->hide();
    impl.connection->destroyRetired();
    if (drew) {
        ++m_framesDrawn;
        m_lastDrawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    XFlush(d);
}

Display* X11Display::native() const { return m_impl->display(); }

unsigned long X11Display::topLevelOf(const Window& window) const
{
    const auto* top = m_impl->topFor(window);
    return top ? top->topLevel : 0;
}

unsigned long X11Display::overlayOf(const Window& window) const
{
    const auto* top = m_impl->topFor(window);
    return top ? top->overlay : 0;
}

bool X11Display::hasCompositor() const { return m_impl->compositor; }

} // namespace ui
