// The X11 side of the GTK backend: the frame a window manager draws around the
// window. Kept apart so that Xlib's macros stay out of the rest of the backend.
// Every function is safe on any display: off X11 there is no frame to ask about
// (under Wayland the compositor places windows and draws what it likes).
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <optional>

namespace platform {

// Device pixels the frame adds on each side (_NET_FRAME_EXTENTS).
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

bool isX11(GtkWidget* widget);

// Before the window is mapped: asks the window manager what frame it will draw
// around a window of this one size. False when nobody will answer (not X11, no
// window manager, or one that makes no estimates). The toplevel must be realized.
bool requestFrameEstimate(GtkWidget* toplevel, int width, int height);

// The answer to requestFrameEstimate, waiting at most bound for it.
std::optional<FrameExtents> awaitFrameEstimate(GdkWindow* window, std::chrono::milliseconds bound);

// The frame as the window manager says now, if it says.
std::optional<FrameExtents> frameExtents(GdkWindow* window);

// Whether a property change is the one that says the frame.
bool isFrameExtents(GdkAtom property);

}  // namespace platform
