// An X11 window manager draws the frame around the client area GTK makes and
// says how wide each side is in _NET_FRAME_EXTENTS (left, right, top, bottom).
// With north-west gravity (GTK's default) it puts the frame's top-left corner
// where the window asked to be, so only the client size needs the extents.
#include "platform/gtk/frame_x11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <memory>

namespace platform {
namespace {

struct XFreer {
    void operator()(void* p) const { XFree(p); }
};

Atom xAtom(GdkDisplay* display, const char* name) { return gdk_x11_get_xatom_by_name_for_display(display, name); }

}  // namespace

bool isX11(GtkWidget* widget) { return GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget)); }

bool isFrameExtents(GdkAtom property) { return property == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"); }

std::optional<FrameExtents> frameExtents(GdkWindow* window) {
    GdkDisplay* display = gdk_window_get_display(window);
    if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int status =
        XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), xAtom(display, "_NET_FRAME_EXTENTS"),
                           0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &raw);
    gdk_x11_display_error_trap_pop_ignored(display);
    const std::unique_ptr<unsigned char, XFreer> data{raw};
    if (status != Success || type != XA_CARDINAL || format != 32 || count != 4) return std::nullopt;
    const auto* sides = reinterpret_cast<const long*>(data.get());  // Xlib hands 32-bit items over as longs
    return FrameExtents{static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
                        static_cast<int>(sides[3])};
}

bool requestFrameEstimate(GtkWidget* toplevel, int width, int height) {
    if (!isX11(toplevel)) return false;
    GdkScreen* screen = gtk_widget_get_screen(toplevel);
    if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return false;
    GdkWindow* window = gtk_widget_get_window(toplevel);
    // The estimate depends on the size hints (a window of one size gets no
    // resize handles), which GTK sets only when it maps the window.
    GdkGeometry oneSize{};
    oneSize.min_width = oneSize.max_width = width;
    oneSize.min_height = oneSize.max_height = height;
    gdk_window_set_geometry_hints(window, &oneSize, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = GDK_WINDOW_XID(window);
    request.xclient.message_type = xAtom(display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(xdisplay, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(xdisplay);
    return true;
}

// The answer is the property set on the window. Each new event on the X
// connection (its PropertyNotify among them) is a reason to look again; the
// events themselves stay queued for GDK, which handles them once the loop runs.
std::optional<FrameExtents> awaitFrameEstimate(GdkWindow* window, std::chrono::milliseconds bound) {
    GdkDisplay* display = gdk_window_get_display(window);
    if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (auto extents = frameExtents(window)) return extents;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd connection{ConnectionNumber(GDK_DISPLAY_XDISPLAY(display)), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
}

}  // namespace platform
