#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>

#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gui.h"
#include "platform/reading_order.h"
#include "platform/win32/wide.h"
#include "platform/win32/window_class.h"

namespace platform {
namespace {

constexpr UINT WM_CROSS_THREAD_WORK = WM_APP + 1;
constexpr UINT WM_DPICHANGED_MESSAGE = 0x02E0;  // WM_DPICHANGED, newer than the headers' Windows 7 target
constexpr int FIRST_CONTROL_ID = 100;
constexpr int BASE_DPI = 96;

// The one window, null while there is none. Other threads post to it to wake
// the interface thread, hence atomic; trivially destructible, so a fade thread
// still running while the process exits never meets a destroyed object.
std::atomic<HWND> mainWindow{nullptr};

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

struct ComApartment {
    ComApartment() : ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (ok) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool ok;
};

struct Control {
    const ControlSpec* definition;
    HWND handle = nullptr;
    Font font;  // empty for the platform default
};

struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};

// oleacc's annotation service, reached through COM alone, so the program does
// not link oleacc. The identifiers as oleacc.h gives them.
constexpr CLSID CLSID_ANNOTATIONS = {0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr IID IID_ANNOTATIONS = {0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr MSAAPROPID DESCRIPTION_PROPERTY = {
    0x4d48dfe4, 0xbd3f, 0x491f, {0xa6, 0x48, 0x49, 0x2d, 0x6f, 0x20, 0xc5, 0x88}};  // PROPID_ACC_DESCRIPTION
constexpr MSAAPROPID ROLE_PROPERTY = {
    0xcb905ff2, 0x7bd1, 0x4c05, {0xb3, 0xc8, 0xe6, 0xc2, 0x41, 0x36, 0x4d, 0x70}};  // PROPID_ACC_ROLE

// Properties given to the client objects of windows (what screen readers read
// them through), taken back when the window goes. Where there is no service, or
// it refuses (Wine's answers E_NOTIMPL), a window keeps what oleacc gives it.
struct Annotations {
    struct Given {
        HWND window;
        MSAAPROPID property;
    };
    std::unique_ptr<IAccPropServices, ComReleaser> service;
    std::vector<Given> given;

    bool reachService() {
        if (service) return true;
        void* created = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ANNOTATIONS, nullptr, CLSCTX_INPROC_SERVER, IID_ANNOTATIONS, &created)))
            return false;
        service.reset(static_cast<IAccPropServices*>(created));
        return true;
    }
    void describe(HWND control, const std::wstring& description) {
        if (reachService() && SUCCEEDED(service->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                                DESCRIPTION_PROPERTY, description.c_str())))
            given.push_back({control, DESCRIPTION_PROPERTY});
    }
    void setRole(HWND window, long role) {
        VARIANT value{};  // filled by hand: VariantInit would import oleaut32
        value.vt = VT_I4;
        value.lVal = role;
        if (reachService() && SUCCEEDED(service->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                             ROLE_PROPERTY, value)))
            given.push_back({window, ROLE_PROPERTY});
    }
    void clear() {
        for (const Given& annotation : given)
            service->ClearHwndProps(annotation.window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                    &annotation.property, 1);
        given.clear();
    }
};

struct WindowState {
    const WindowSpec& definition;
    const WindowEvents& events;
    std::vector<Control> controls;
    Font defaultFont;  // the system's message font, for controls without a font of their own
    int dpi = BASE_DPI;
    Annotations annotations;
};

WindowState* stateOf(HWND window) { return reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

int scale(int value, int dpi) { return MulDiv(value, dpi, BASE_DPI); }

// GetDpiForWindow and SystemParametersInfoForDpi exist from Windows 10 1607 on;
// before that every monitor has the system DPI.
int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : BASE_DPI;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : BASE_DPI;
}

template <typename Function>
Function user32Function(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int windowDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow ? getDpiForWindow(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : systemDpi();
}

Font messageFont(int dpi) {
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = user32Function<ForDpiFn>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, static_cast<UINT>(dpi)))
        return Font(CreateFontIndirectW(&metrics.lfMessageFont));
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return {};
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, systemDpi());
    return Font(CreateFontIndirectW(&metrics.lfMessageFont));
}

// A negative height asks for the character height, not the cell height.
Font createFont(const FontSpec& font, int dpi) {
    const std::wstring face = win32::widen(font.face);
    return Font(CreateFontW(-scale(font.pixelHeight, dpi), 0, 0, 0, font.weight, FALSE, FALSE, FALSE, GB2312_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            face.c_str()));
}

RECT scaledWindowRect(const Rect& place, int dpi) {
    const int left = scale(place.left, dpi);
    const int top = scale(place.top, dpi);
    return {left, top, left + scale(place.width, dpi), top + scale(place.height, dpi)};
}

// Places every control and gives it the font for the window's current DPI.
// The fonts they had are deleted only once no control uses them any more.
void layOut(WindowState& state) {
    Font defaultFont = messageFont(state.dpi);
    std::vector<Font> previous;
    for (Control& control : state.controls) {
        const Rect& place = control.definition->place;
        Font font = control.definition->font ? createFont(*control.definition->font, state.dpi) : Font();
        SetWindowPos(control.handle, nullptr, scale(place.left, state.dpi), scale(place.top, state.dpi),
                     scale(place.width, state.dpi), scale(place.height, state.dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        HFONT handle = font ? font.get() : defaultFont.get();
        SendMessageW(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(handle), TRUE);
        previous.push_back(std::exchange(control.font, std::move(font)));
    }
    previous.push_back(std::exchange(state.defaultFont, std::move(defaultFont)));
}

// MSAA, and the screen readers on it, list a window's children in z-order,
// which CreateWindowEx makes the creation order. Restacked top to bottom, they
// read as the window does; no two overlap, so nothing on screen changes. Tab
// follows z-order too, so it goes through the buttons in reading order.
void stackInReadingOrder(WindowState& state) {
    HWND above = HWND_TOP;
    for (const std::size_t i : readingOrder(state.definition.controls)) {
        SetWindowPos(state.controls[i].handle, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        above = state.controls[i].handle;
    }
}

// A static's accessible name is its text, so a reader on the version hears
// only "7.14". The caption that labels it becomes its description, which
// readers announce after the name.
void describeLabelledControls(WindowState& state) {
    for (const Control& label : state.controls) {
        if (label.definition->labelFor.empty()) continue;
        for (const Control& target : state.controls)
            if (target.definition->name == label.definition->labelFor)
                state.annotations.describe(target.handle, win32::widen(label.definition->caption));
    }
}

// Screen readers read a dialog's text as the dialog appears, before its
// focused control: the labels that are static text, in the order they meet
// them (stackInReadingOrder). A plain top-level window they announce by its
// title alone. So to them the window is a dialog; how it looks, its frame and
// its class stay an ordinary window's.
void presentAsDialog(HWND window, WindowState& state) { state.annotations.setRole(window, ROLE_SYSTEM_DIALOG); }

void createControls(HWND window, WindowState& state) {
    int id = FIRST_CONTROL_ID;
    for (const ControlSpec& definition : state.definition.controls) {
        const bool label = definition.kind == ControlKind::TransparentLabel;
        const DWORD style = WS_CHILD | WS_VISIBLE |
                            (label ? DWORD{SS_LEFTNOWORDWRAP | SS_NOPREFIX} : DWORD{WS_TABSTOP | BS_PUSHBUTTON});
        const std::wstring caption = win32::widen(definition.caption);
        HWND handle =
            CreateWindowExW(0, label ? L"STATIC" : L"BUTTON", caption.c_str(), style, 0, 0, 0, 0, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), GetModuleHandleW(nullptr), nullptr);
        state.controls.push_back(Control{&definition, handle, {}});
    }
    layOut(state);
    stackInReadingOrder(state);
    describeLabelledControls(state);
}

const Control* controlByHandle(const WindowState& state, HWND handle) {
    for (const Control& control : state.controls)
        if (control.handle == handle) return &control;
    return nullptr;
}

// A transparent label paints only its text: the window's background shows
// through around it.
LRESULT paintLabel(const Control& control, HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    if (control.definition->textColour) {
        const Rgb& colour = *control.definition->textColour;
        SetTextColor(dc, RGB(colour.red, colour.green, colour.blue));
    }
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    WindowState* state = stateOf(window);
    if (!state) return DefWindowProcW(window, message, wParam, lParam);

    switch (message) {
        case WM_CTLCOLORSTATIC: {
            const Control* control = controlByHandle(*state, reinterpret_cast<HWND>(lParam));
            if (control && control->definition->kind == ControlKind::TransparentLabel)
                return paintLabel(*control, reinterpret_cast<HDC>(wParam));
            break;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                const Control* control = controlByHandle(*state, reinterpret_cast<HWND>(lParam));
                if (control && control->definition->kind == ControlKind::PushButton && state->events.clicked)
                    state->events.clicked(control->definition->name);
                return 0;
            }
            break;
        case WM_CLOSE:
            if (!state->events.closeRequested || state->events.closeRequested()) endProgram(0);
            return 0;  // the window goes when the loop ends, not before
        case WM_CROSS_THREAD_WORK: detail::doCrossThreadWork(); return 0;
        case WM_DPICHANGED_MESSAGE: {
            // Laid out again at the new DPI rather than stretched, so text stays crisp.
            state->dpi = HIWORD(wParam);
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            layOut(*state);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        }
        case WM_DESTROY:
            state->annotations.clear();
            mainWindow.store(nullptr);
            // Ends a modal loop this happens inside: Wine's loop for moving a
            // window runs on after the window is gone, until WM_QUIT.
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: SetWindowLongPtrW(window, GWLP_USERDATA, 0); break;
        default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND createWindow(WindowState& state) {
    const std::wstring caption = win32::widen(state.definition.caption);
    const Rect& place = state.definition.place;
    // Layered from the start and fully transparent until the fade-in raises it.
    // A fixed frame: no resizing, no maximising.
    HWND window = CreateWindowExW(WS_EX_LAYERED, WINDOW_CLASS, caption.c_str(),
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, place.left, place.top,
                                  place.width, place.height, nullptr, nullptr, GetModuleHandleW(nullptr), &state);
    if (!window) return nullptr;
    SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA);
    state.dpi = windowDpi(window);
    if (state.dpi != BASE_DPI) {
        const RECT scaled = scaledWindowRect(place, state.dpi);
        SetWindowPos(window, nullptr, scaled.left, scaled.top, scaled.right - scaled.left, scaled.bottom - scaled.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    createControls(window, state);
    presentAsDialog(window, state);
    return window;
}

}  // namespace

namespace detail {

bool runWindowLoop(const WindowSpec& definition, const WindowEvents& events) {
    const ComApartment com;  // the shell's open action may use COM
    INITCOMMONCONTROLSEX commonControls{sizeof commonControls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&commonControls);

    WindowState state{definition, events, {}, {}, BASE_DPI, {}};
    if (!registerWindowClass()) return false;
    HWND window = createWindow(state);
    if (!window) return false;
    mainWindow.store(window);
    // Whatever other threads asked for before the window found nothing to post to.
    PostMessageW(window, WM_CROSS_THREAD_WORK, 0, 0);

    if (events.created) events.created();
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    // The loop ends when the window is gone. A modal loop that was running
    // then may have taken the WM_QUIT, so the window is what is checked.
    MSG message;
    while (mainWindow.load() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(window, &message)) continue;  // Tab between the buttons
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

// Posted to the window, not to the thread: the modal loops of moving the
// window and of its system menu dispatch window messages but drop thread ones.
void wakeInterfaceThread() {
    if (HWND window = mainWindow.load()) PostMessageW(window, WM_CROSS_THREAD_WORK, 0, 0);
}

void applyOpacity(std::uint8_t alpha) {
    if (HWND window = mainWindow.load()) SetLayeredWindowAttributes(window, 0, alpha, LWA_ALPHA);
}

void leaveLoop() {
    if (HWND window = mainWindow.load()) DestroyWindow(window);
}

}  // namespace detail

void setCaption(std::string_view controlName, std::string_view caption) {
    HWND window = mainWindow.load();
    WindowState* state = window ? stateOf(window) : nullptr;
    if (!state) return;
    for (const Control& control : state->controls) {
        if (control.definition->name != controlName) continue;
        SetWindowTextW(control.handle, win32::widen(caption).c_str());
        // A transparent label does not erase its old text: repaint the window
        // behind it, then the label over that.
        RECT area;
        GetWindowRect(control.handle, &area);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&area), 2);
        RedrawWindow(window, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
}

}  // namespace platform
