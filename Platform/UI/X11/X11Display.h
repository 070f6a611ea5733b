#pragma once

#include "Platform/Dispatch/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace ui {

class Window;

// The screen on an X11 display (Xlib). While one is open:
// - every platform Window that is visible (made key and visible, not hidden) is a top-level
//   X11 window of its bounds times the main screen's scale in pixels, titled "Velmora";
// - every MetalLayer made gets an X11 child window at once (MetalLayer::surfaceHandle() is its
//   id, which mpv draws into), mapped for good inside a frame window of its own before the id
//   is handed out, so that whoever watches the surface never sees it mapped or unmapped; each
//   frame places the frame window at its view's frame in window pixels in the top-level of the
//   window the view is in, maps it only while the view is in a shown window and not hidden,
//   and resizes the surface with it;
// - the view tree is composed (Compositor: each view's drawing kept, drawn again only when it
//   changes) into an override-redirect ARGB window kept above the top-level, only where
//   something that is drawn changed, and only those rectangles are uploaded: through
//   shared-memory images (MIT-SHM) where the server takes them, else with XPutImage (logged
//   once). Where a MetalLayer view lies the drawing is see-through. A compositing manager
//   (xcompmgr) blends it over the video; without one the overlay covers the video, and
//   opening logs kNoCompositorLog;
// - pointer button 1 press, motion and release on a window become one-finger touches
//   (id 0) through the window's TouchInjector;
// - the window manager's close (WM_DELETE_WINDOW) hides the window, takes it off the
//   screen, releases its root view controller and then runs the close handler.
//
// X errors of every connection in the process (mpv's too) are recorded by the error handler
// without allocating and logged on the main thread by the next frame; none is fatal.
//
// One display may be open at a time. Every member runs on the main thread, and so do all of
// this process's own X calls (mpv keeps connections of its own on its threads).
class X11Display {
public:
    static constexpr const char* kTitle = "Velmora";
    static constexpr const char* kNoCompositorLog =
        "X11: no compositing manager on the screen; the views cover the video instead of blending over it";
    static constexpr const char* kNoShmLog =
        "X11: no shared-memory images (MIT-SHM) on the display; the views are uploaded with XPutImage";

    // Connects to `name` (empty: $DISPLAY), installs the layer surface factory and starts the
    // frame timer (kFrameSeconds) on the main run loop. None, with a log line, when the
    // display cannot be opened or one is open already.
    static std::unique_ptr<X11Display> open(const std::string& name = {});
    // Destroys the windows it made, detaches the surfaces of live layers (their ids stay, the
    // windows go), removes the surface factory and closes the connection.
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // The open display, or none.
    static X11Display* current();

    // The process entry's choice: a display is named in DISPLAY and the arguments do not ask
    // for a headless run (--headless-seconds=N).
    static bool wanted(const std::vector<std::string>& arguments);
    // The run command's screen options, applied to the main screen:
    //   --screen=WxH   bounds in points (positive numbers)
    //   --scale=S      scale and native scale (a positive number)
    // False, with `error` set and nothing applied, for a bad value.
    static constexpr const char* kScreenOption = "--screen=";
    static constexpr const char* kScaleOption = "--scale=";
    static bool applyScreenOptions(const std::vector<std::string>& arguments, std::string& error);

    // Runs after the window system has asked to close `window` (which is already hidden and
    // off the screen). Without one, the application's run loop stops.
    using CloseHandler = std::function<void(Window& window)>;
    void setCloseHandler(CloseHandler handler) { m_closeHandler = std::move(handler); }

    // One frame; the frame timer runs it. Logs the X errors recorded since the last, reads the
    // window system's events (touches, close, moves), shows and removes top-levels, lays out
    // the windows in which a view needs layout, places the surfaces, composes and uploads what
    // changed of each window's views, then flushes.
    static constexpr double kFrameSeconds = 1.0 / 60;
    void frame();

    // Frames so far in which a window's views were composed and uploaded (something drawn
    // changed), and how long the last such frame's layout, composing and upload requests (for
    // all windows) took in seconds: on the clock, and in the main thread's CPU time (which a
    // busy machine's preemption does not lengthen).
    std::uint64_t framesDrawn() const { return m_framesDrawn; }
    double lastDrawSeconds() const { return m_lastDrawSeconds; }
    double lastDrawCpuSeconds() const { return m_lastDrawCpuSeconds; }
    // The pixels that frame uploaded (the rectangles that changed, for all windows).
    std::uint64_t lastUploadPixels() const { return m_lastUploadPixels; }
    // Frames so far that laid out and composed the views at all: only those after a change
    // (DisplayChanges), during an animation or after the window system reported something.
    std::uint64_t framesComposed() const { return m_framesComposed; }

    // For tests and benchmarks: the connection, the top-level and overlay of a shown window
    // (0 when it is not shown), and whether a compositing manager runs on the screen.
    Display* native() const;
    unsigned long topLevelOf(const Window& window) const;
    unsigned long overlayOf(const Window& window) const;
    bool hasCompositor() const;
    // Whether the views are uploaded through shared-memory images (else XPutImage); settled
    // by the first window drawn, whose segment the server may refuse.
    bool usesSharedMemory() const;
    // Whether the server may still read the window's last shared-memory upload: its completion
    // has not come yet (the next frame that composes waits for the server first).
    bool uploadPending(const Window& window) const;

private:
    struct Impl;
    explicit X11Display(std::unique_ptr<Impl> impl);
    void scheduleFrame();

    std::unique_ptr<Impl> m_impl;
    CloseHandler m_closeHandler;
    dispatch::TimerId m_timer{0};
    std::uint64_t m_framesDrawn{0};
    std::uint64_t m_framesComposed{0};
    std::uint64_t m_composedChanges{~std::uint64_t{0}}; // DisplayChanges::count() at the last composed frame
    double m_lastDrawSeconds{0};
    double m_lastDrawCpuSeconds{0};
    std::uint64_t m_lastUploadPixels{0};
};

} // namespace ui
