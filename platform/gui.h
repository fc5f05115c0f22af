// The GUI platform: one top-level window with transparent labels and push
// buttons, described as data. The backend knows nothing about which window.
//
// Texts (captions, names, font faces) are GB18030; the backend converts them at
// the operating-system call. Everything here runs on the interface thread except
// setWindowOpacity and endProgram, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

struct Rect {
    int left;
    int top;
    int width;
    int height;
};

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

struct FontSpec {
    std::string_view face;  // asked for first; the backend may fall back to a face it has
    int pixelHeight;        // character height (not cell height), in pixels
    int weight;             // 400 normal, 700 bold
};

enum class ControlKind {
    TransparentLabel,  // draws only its text, over whatever lies behind it
    PushButton,
};

struct ControlSpec {
    ControlKind kind;
    std::string_view name;
    Rect place;  // in the window's client area
    std::string_view caption;
    std::optional<FontSpec> font;   // platform default when empty
    std::optional<Rgb> textColour;  // platform default when empty
    // For a label: the name of the control whose caption it is. Screen readers
    // then say what that control shows (the backend relates the two).
    std::string_view labelFor = {};
};

// Screen readers meet the window as a dialog: as it appears they read its
// title, then its labels' texts in reading order (its text), then the focused
// button. Nothing of that changes how it looks or how a window manager treats it.
struct WindowSpec {
    std::string_view caption;
    // The outer frame on the screen, decorations included (the client area is
    // what the frame leaves). Under Wayland the compositor places windows:
    // only the size applies there.
    Rect place;
    std::span<const ControlSpec> controls;  // created in this order; read top to bottom (reading_order.h)
};

struct WindowEvents {
    // Once, after the window and all its controls exist and before it is first shown.
    std::function<void()> created;
    // Return false to refuse the close; the window then stays as it is.
    std::function<bool()> closeRequested;
    std::function<void(std::string_view controlName)> clicked;
};

// Starts the platform, creates the window (initially fully transparent), runs
// events.created, shows the window and dispatches events until endProgram is
// called. Returns the exit code given to endProgram, after the window is gone.
int runWindow(const WindowSpec& spec, const WindowEvents& events);

// Replaces a control's caption. Interface thread only.
void setCaption(std::string_view controlName, std::string_view caption);

// Any thread. 0 is invisible, 255 opaque; values outside 0..255 are applied as
// 255. The last setting wins; without a window (not yet made, or gone) nothing happens.
void setWindowOpacity(int alpha);

// Any thread. Asks the interface thread to leave its loop; runWindow then
// returns exitCode. Returns at once. Only the first call counts.
void endProgram(int exitCode);

namespace detail {
// What a backend provides. The shared front (gui.cpp) keeps the rules above
// and the state other threads touch; a backend applies, wakes and runs.

// Starts the platform and does what runWindow says, up to the end of the loop.
// False when the platform or the window could not be made.
bool runWindowLoop(const WindowSpec& spec, const WindowEvents& events);
// Any thread: makes the interface thread call doCrossThreadWork soon. May do
// nothing while there is no window.
void wakeInterfaceThread();
// Interface thread: shows the window at this opacity, if there is one.
void applyOpacity(std::uint8_t alpha);
// Interface thread: ends the loop of runWindowLoop.
void leaveLoop();

// What the front provides to a backend, on the interface thread.
bool crossThreadWorkPending();  // whether doCrossThreadWork has anything to do
void doCrossThreadWork();       // applies the newest opacity, then ends the loop if endProgram was called
}  // namespace detail

}  // namespace platform
