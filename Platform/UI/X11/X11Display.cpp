#include "Platform/UI/X11/X11Display.h"

#include "Platform/Foundation/Environment.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Controllers/Application.h"
#include "Platform/UI/Controllers/ViewController.h"
#include "Platform/UI/Controllers/Window.h"
#include "Platform/UI/Graphics/DisplayChanges.h"
#include "Platform/UI/Graphics/MetalLayer.h"
#include "Platform/UI/Graphics/Screen.h"
#include "Platform/UI/Views/TouchInjector.h"
#include "Platform/UI/Views/View.h"
#include "Platform/UI/Views/ViewAnimation.h"
#include "Platform/UI/X11/Compositor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

constexpr const char* kErrorsLostLog = "X11: errors not logged (too many at once): ";

// X errors of any connection in the process (mpv's too, on its threads), recorded without
// allocating or locking (Xlib calls the handler inside its own calls) and logged on the main
// thread by the next frame. A ring of slots, each stamped with the number of the error in it
// (0 while it is written), so that the reader can tell a slot written over from a new one.
struct ErrorSlot {
    std::atomic<std::uint64_t> stamp{0};
    std::atomic<std::uintptr_t> display{0};
    std::atomic<unsigned long> serial{0};
    std::atomic<unsigned char> code{0};
    std::atomic<unsigned char> request{0};
    std::atomic<unsigned char> minor{0};
};
constexpr std::size_t kErrorSlots = 64;
std::array<ErrorSlot, kErrorSlots> s_errors;
std::atomic<std::uint64_t> s_errorCount{0}; // errors recorded so far
std::uint64_t s_errorsRead = 0;             // main thread: errors logged or skipped so far

int onError(::Display* display, XErrorEvent* event)
{
    const std::uint64_t number = s_errorCount.fetch_add(1, std::memory_order_relaxed) + 1;
    ErrorSlot& slot = s_errors[number % kErrorSlots];
    slot.stamp.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.display.store(reinterpret_cast<std::uintptr_t>(display), std::memory_order_relaxed);
    slot.serial.store(event->serial, std::memory_order_relaxed);
    slot.code.store(event->error_code, std::memory_order_relaxed);
    slot.request.store(event->request_code, std::memory_order_relaxed);
    slot.minor.store(event->minor_code, std::memory_order_relaxed);
    slot.stamp.store(number, std::memory_order_release);
    return 0;
}

struct RecordedError {
    ::Display* display{nullptr};
    unsigned long serial{0};
    unsigned char code{0};
    unsigned char request{0};
    unsigned char minor{0};
};

// Hands the errors recorded since the last call to `each`, in order; logs how many were
// written over before they could be read. An error still being recorded waits for the next call.
template <typename Each>
void drainErrors(Each&& each)
{
    const std::uint64_t count = s_errorCount.load(std::memory_order_acquire);
    if (count - s_errorsRead > kErrorSlots) {
        foundation::Log::system(kErrorsLostLog + std::to_string(count - s_errorsRead - kErrorSlots));
        s_errorsRead = count - kErrorSlots;
    }
    while (s_errorsRead < count) {
        const std::uint64_t number = s_errorsRead + 1;
        ErrorSlot& slot = s_errors[number % kErrorSlots];
        const std::uint64_t stamp = slot.stamp.load(std::memory_order_acquire);
        if (stamp == 0 || stamp < number)
            return; // not written yet
        RecordedError error;
        error.display = reinterpret_cast<::Display*>(slot.display.load(std::memory_order_relaxed));
        error.serial = slot.serial.load(std::memory_order_relaxed);
        error.code = slot.code.load(std::memory_order_relaxed);
        error.request = slot.request.load(std::memory_order_relaxed);
        error.minor = slot.minor.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        ++s_errorsRead;
        if (slot.stamp.load(std::memory_order_relaxed) != stamp || stamp != number)
            continue; // written over meanwhile: lost
        each(error);
    }
}

// The calling thread's CPU time.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::optional<double> positiveNumber(const std::string& text)
{
    const auto value = Application::parseNumber(text);
    return value && *value > 0 ? value : std::nullopt;
}

// The connection, shared with the surfaces so that a layer outliving the display stays safe.
struct Connection {
    ::Display* display{nullptr};
    ::Window parking{0}; // unmapped parent of the frames of surfaces that are in no shown window
    std::vector<class X11Surface*> surfaces;
    // Frames and surfaces of layers that are gone, parked until mpv has taken its own child
    // window out of the surface: destroying them under mpv would fail its own calls on them.
    struct Retired {
        ::Window frame{0};
        ::Window surface{0};
    };
    std::vector<Retired> retired;

    void destroyRetired()
    {
        std::erase_if(retired, [this](const Retired& r) {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, r.surface, &root, &parent, &children, &count) && children)
                XFree(children);
            if (count != 0)
                return false;
            XDestroyWindow(display, r.frame); // with the surface in it
            return true;
        });
    }
};

// A MetalLayer's child window (the surface, whose id mpv holds) in a frame window of its own.
// mpv's x11 output watches the structure of the window it is given and takes any map of it
// for the map of its own child window, which it then never maps. So the surface is mapped in
// its frame before its id is handed out and stays mapped for good: placing, showing and hiding
// act on the frame, and the surface is only resized with it (mpv follows that size).
class X11Surface final : public MetalLayer::Surface {
public:
    explicit X11Surface(std::shared_ptr<Connection> connection) : m_connection(std::move(connection))
    {
        ::Display* d = m_connection->display;
        const int screen = DefaultScreen(d);
        m_frame = XCreateSimpleWindow(d, m_connection->parking, 0, 0, 1, 1, 0, BlackPixel(d, screen), BlackPixel(d, screen));
        m_id = XCreateSimpleWindow(d, m_frame, 0, 0, 1, 1, 0, BlackPixel(d, screen), BlackPixel(d, screen));
        XMapWindow(d, m_id);
        // The map is done before anyone else can select events on the surface.
        XSync(d, False);
        m_parent = m_connection->parking;
        m_connection->surfaces.push_back(this);
    }
    ~X11Surface() override
    {
        park();
        std::erase(m_connection->surfaces, this);
        if (m_connection->display)
            m_connection->retired.push_back({m_frame, m_id});
    }

    std::int64_t handle() const override { return static_cast<std::int64_t>(m_id); }

    // Shows the surface at `x, y, w, h` in `parent`, or hides it.
    void place(::Window parent, int x, int y, int w, int h, bool shown)
    {
        ::Display* d = m_connection->display;
        shown = shown && w > 0 && h > 0;
        if (parent != m_parent) {
            if (m_mapped)
                XUnmapWindow(d, m_frame);
            m_mapped = false;
            XReparentWindow(d, m_frame, parent, x, y);
            m_parent = parent;
            m_x = x;
            m_y = y;
        }
        if (shown && (x != m_x || y != m_y)) {
            XMoveWindow(d, m_frame, x, y);
            m_x = x;
            m_y = y;
        }
        if (shown && (w != m_w || h != m_h)) {
            XResizeWindow(d, m_frame, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XResizeWindow(d, m_id, static_cast<unsigned>(w), static_cast<unsigned>(h));
            m_w = w;
            m_h = h;
        }
        if (shown != m_mapped) {
            if (shown)
                XMapWindow(d, m_frame);
            else
                XUnmapWindow(d, m_frame);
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
    ::Window m_frame{0};
    ::Window m_id{0};
    ::Window m_parent{0};
    int m_x{0};
    int m_y{0};
    int m_w{1};
    int m_h{1};
    bool m_mapped{false}; // the frame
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
        // The overlay's pixels: in a shared-memory segment the server reads (shm.shmaddr set),
        // or in memory of our own sent with each upload.
        XImage* image{nullptr};
        XShmSegmentInfo shm{};
        std::vector<unsigned char> pixels;
        bool uploading{false};       // a shared-memory upload the server may not have read yet
        unsigned long uploadSerial{0}; // its last request, whose completion says it has been read
        std::unique_ptr<Compositor> compositor{std::make_unique<Compositor>()};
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
    bool sharedMemory{false}; // MIT-SHM images work with this server
    int shmOpcode{0};
    int shmCompletion{-1};    // the ShmCompletion event's type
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
        ::Display* d = display();
        if (top.uploading)
            XSync(d, False); // the server has read the last upload
        top.uploading = false;
        if (top.shm.shmaddr) {
            XShmDetach(d, &top.shm);
            XSync(d, False);
            shmdt(top.shm.shmaddr);
            top.shm = {};
        }
        if (top.image) {
            top.image->data = nullptr; // not Xlib's to free
            XDestroyImage(top.image);
            top.image = nullptr;
        }
        top.pixels = {};
        top.compositor->setTarget(nullptr, 0, 0, 0, top.scale);
    }

    // Whether an error with this request code was recorded at or after `serial` on our
    // connection; the errors before it are logged as usual.
    bool failedSince(unsigned long serial, int request)
    {
        bool failed = false;
        drainErrors([&](const RecordedError& error) {
            if (error.display == display() && error.request == request && error.serial >= serial)
                failed = true;
            else
                logError(error);
        });
        return failed;
    }

    void logError(const RecordedError& error)
    {
        char text[160] = {};
        XGetErrorText(display(), error.code, text, sizeof text);
        foundation::Log::system(std::string(kErrorLog) + text + " (request " + std::to_string(error.request) + "." +
                                std::to_string(error.minor) + (error.display == display() ? "" : ", another connection") +
                                ")");
    }

    // The overlay's pixels in a shared-memory segment; false (nothing made) when the server
    // cannot attach one.
    bool makeSharedBuffer(Top& top)
    {
        ::Display* d = display();
        XImage* image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &top.shm,
                                        static_cast<unsigned>(top.width), static_cast<unsigned>(top.height));
        if (!image)
            return false;
        if (image->bits_per_pixel != 32 || image->bytes_per_line != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, top.width)) {
            XDestroyImage(image);
            top.shm = {};
            return false;
        }
        const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
        top.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (top.shm.shmid < 0) {
            XDestroyImage(image);
            top.shm = {};
            return false;
        }
        void* address = shmat(top.shm.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(top.shm.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            top.shm = {};
            return false;
        }
        top.shm.shmaddr = image->data = static_cast<char*>(address);
        top.shm.readOnly = False;
        const unsigned long serial = NextRequest(d);
        XShmAttach(d, &top.shm);
        XSync(d, False);
        shmctl(top.shm.shmid, IPC_RMID, nullptr); // freed once both sides have detached
        if (failedSince(serial, shmOpcode)) {
            shmdt(top.shm.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            top.shm = {};
            return false;
        }
        top.image = image;
        return true;
    }

    bool makeBuffer(Top& top)
    {
        if (sharedMemory && !makeSharedBuffer(top)) {
            sharedMemory = false;
            foundation::Log::system(X11Display::kNoShmLog);
        }
        if (!top.image) {
            const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, top.width);
            top.pixels.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(top.height), 0);
            top.image = XCreateImage(display(), visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                     reinterpret_cast<char*>(top.pixels.data()), static_cast<unsigned>(top.width),
                                     static_cast<unsigned>(top.height), 32, stride);
            if (!top.image) {
                top.pixels = {};
                return false;
            }
            // Cairo's pixels are 32-bit words in the machine's order.
            top.image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        }
        top.compositor->setTarget(reinterpret_cast<unsigned char*>(top.image->data), top.width, top.height,
                                  top.image->bytes_per_line, top.scale);
        return true;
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

    // Places the surfaces of `view`'s subtree.
    void walk(View& view, Top& top, bool shown)
    {
        shown = shown && !view.isHidden();
        const auto layer = view.layer();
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
        for (const auto& subview : view.subviews())
            walk(*subview, top, shown);
    }

    // Composes the window's views where they changed and uploads those rectangles; false
    // when nothing changed.
    bool draw(Top& top, Window& window, bool everything, std::uint64_t& uploaded)
    {
        ::Display* d = display();
        if (!top.image && !makeBuffer(top))
            return false;
        if (top.uploading) {
            XSync(d, False); // the server reads the pixels of the last upload still: wait for it
            top.uploading = false;
        }
        const auto changed = top.compositor->compose(window, everything);
        for (std::size_t i = 0; i < changed.size(); ++i) {
            const Rect& r = changed[i];
            const int x = static_cast<int>(r.origin.x);
            const int y = static_cast<int>(r.origin.y);
            const auto w = static_cast<unsigned>(r.size.width);
            const auto h = static_cast<unsigned>(r.size.height);
            uploaded += static_cast<std::uint64_t>(w) * h;
            // The server handles a client's requests in order: the last one's completion says
            // that it has read them all.
            if (top.shm.shmaddr) {
                const bool last = i + 1 == changed.size();
                if (last)
                    top.uploadSerial = NextRequest(d);
                XShmPutImage(d, top.overlay, top.gc, top.image, x, y, x, y, w, h, last);
            } else {
                XPutImage(d, top.overlay, top.gc, top.image, x, y, x, y, w, h);
            }
        }
        top.uploading = top.shm.shmaddr && !changed.empty();
        return !changed.empty();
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
    // Shared-memory images need a server on this machine; whether it can attach our segments
    // shows with the first one (makeBuffer).
    int shmEvent = 0;
    int shmError = 0;
    impl->sharedMemory = XShmQueryExtension(d) &&
                         XQueryExtension(d, "MIT-SHM", &impl->shmOpcode, &shmEvent, &shmError);
    if (impl->sharedMemory)
        impl->shmCompletion = XShmGetEventBase(d) + ShmCompletion;
    else
        foundation::Log::system(X11Display::kNoShmLog);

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
    XDestroyWindow(d, m_impl->connection->parking); // with the frames, their surfaces and the retired ones in it
    XSync(d, False);
    drainErrors([&](const RecordedError& error) { m_impl->logError(error); });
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

    drainErrors([&](const RecordedError& error) { impl.logError(error); });

    // Anything the window system says (input, exposure, a new size) may change the picture.
    bool changed = false;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == impl.shmCompletion) {
            // Only the last upload's own completion: an earlier one stays queued after the
            // XSync that waited for it.
            const auto& completion = reinterpret_cast<XShmCompletionEvent&>(event);
            if (auto* top = impl.topForX(completion.drawable); top && completion.serial >= top->uploadSerial)
                top->uploading = false;
            continue;
        }
        impl.handle(event);
        changed = true;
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
        if (!window || window->isHidden() || !window->isVisible()) {
            impl.remove(top);
            changed = true;
        }
    }
    for (const auto& window : windows)
        if (window->isVisible() && !window->isHidden() && !impl.topFor(*window)) {
            impl.show(window);
            changed = true;
        }

    // Nothing to compose while nothing that is drawn changed: an idle screen costs a poll.
    const std::uint64_t changes = DisplayChanges::count();
    if (!changed && changes == m_composedChanges && !ViewAnimation::isRunning()) {
        impl.connection->destroyRetired();
        XFlush(d);
        return;
    }
    // Taken before the frame: what its layout or drawing changes gives one frame more.
    m_composedChanges = changes;
    ++m_framesComposed;

    for (X11Surface* surface : impl.connection->surfaces)
        surface->m_seen = false;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    bool drew = false;
    std::uint64_t uploaded = 0;
    for (const auto& top : impl.tops) {
        auto window = top->window.lock();
        if (!window)
            continue;
        // The solver measures every label's text: it runs only when something asked for layout.
        if (window->subtreeNeedsLayout())
            window->layoutIfNeeded();
        impl.resize(*top, *window);
        impl.walk(*window, *top, true);
        const bool everything = !top->drawn || top->exposed;
        top->exposed = false;
        if (impl.draw(*top, *window, everything, uploaded)) {
            top->drawn = true;
            drew = true;
        }
    }
    for (X11Surface* surface : impl.connection->surfaces)
        if (!surface->m_seen)
            surface->hide();
    impl.connection->destroyRetired();
    if (drew) {
        ++m_framesDrawn;
        m_lastUploadPixels = uploaded;
        m_lastDrawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m_lastDrawCpuSeconds = threadCpuSeconds() - cpuStart;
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

bool X11Display::usesSharedMemory() const { return m_impl->sharedMemory; }

bool X11Display::uploadPending(const Window& window) const
{
    const auto* top = m_impl->topFor(window);
    return top && top->uploading;
}

} // namespace ui
