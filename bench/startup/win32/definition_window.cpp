// The updater's window as its definition fixes it: the same layered window,
// transparent until faded, with the definition's five controls, the labels in
// their fonts and colour, the buttons in the message font. Against the minimal
// window it measures what the definition costs; against the updater, what the
// updater adds to it. Built in three steps (see CMakeLists.txt):
//   bare     the definition and nothing more;
//   styled   TESSMOOR_STYLED: the updater's manifest (Common Controls 6) and
//            icon, and InitCommonControlsEx as the updater calls it;
//   loaded   TESSMOOR_LOADED too: the libraries the updater has loaded before
//            it shows, with COM started and WinINet opened as it does, but
//            no request, no fade and no accessibility annotations.
// A close request ends it with exit code 0.
#include <windows.h>

#ifdef TESSMOOR_STYLED
#include <commctrl.h>
#endif
#ifdef TESSMOOR_LOADED
#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>
#include <wininet.h>
#endif

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/updater_window.h"

namespace {

// The definition's texts are GB18030. All of them lie in its two-byte part,
// which is GBK, code page 936: the Wine this runs under converts no 54936. A
// text outside it stops the program, so the benchmark fails rather than
// measures another window.
constexpr UINT GBK_CODE_PAGE = 936;

std::wstring widen(std::string_view gb18030) {
    const int size = static_cast<int>(gb18030.size());
    const int length = MultiByteToWideChar(GBK_CODE_PAGE, MB_ERR_INVALID_CHARS, gb18030.data(), size, nullptr, 0);
    if (length <= 0) ExitProcess(2);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(GBK_CODE_PAGE, MB_ERR_INVALID_CHARS, gb18030.data(), size, wide.data(), length);
    return wide;
}

struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORSTATIC: {
            // Every static here is a transparent label in the definition's colour.
            const auto dc = reinterpret_cast<HDC>(wParam);
            const platform::Rgb& colour = app::LABEL_COLOUR;
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(colour.red, colour.green, colour.blue));
            return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const platform::WindowSpec& definition = app::UPDATER_WINDOW;
#ifdef TESSMOOR_LOADED
    // Imported as the updater imports them, though only WinINet and COM are
    // used here: the shell opens addresses, winmm sets the timer resolution.
    static void* volatile const imported[] = {reinterpret_cast<void*>(&ShellExecuteW),
                                              reinterpret_cast<void*>(&timeBeginPeriod)};
    static_cast<void>(imported);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return 1;
    HINTERNET internet = InternetOpenW(L"bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet) return 1;
#endif
#ifdef TESSMOOR_STYLED
    INITCOMMONCONTROLSEX commonControls{sizeof commonControls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&commonControls);
#endif
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"DefinitionWindow";
#ifdef TESSMOOR_STYLED
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
#endif
    if (!RegisterClassExW(&windowClass)) return 1;
    const platform::Rect& place = definition.place;
    HWND window = CreateWindowExW(WS_EX_LAYERED, windowClass.lpszClassName, widen(definition.caption).c_str(),
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, place.left, place.top,
                                  place.width, place.height, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    const Font messageFont{CreateFontIndirectW(&metrics.lfMessageFont)};
    std::vector<Font> fonts;
    for (const platform::ControlSpec& control : definition.controls) {
        const bool label = control.kind == platform::ControlKind::TransparentLabel;
        const DWORD style = WS_CHILD | WS_VISIBLE |
                            (label ? DWORD{SS_LEFTNOWORDWRAP | SS_NOPREFIX} : DWORD{WS_TABSTOP | BS_PUSHBUTTON});
        HWND handle = CreateWindowExW(0, label ? L"STATIC" : L"BUTTON", widen(control.caption).c_str(), style,
                                      control.place.left, control.place.top, control.place.width, control.place.height,
                                      window, nullptr, instance, nullptr);
        HFONT font = messageFont.get();
        if (control.font) {
            fonts.emplace_back(CreateFontW(-control.font->pixelHeight, 0, 0, 0, control.font->weight, FALSE, FALSE,
                                           FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                           CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                           widen(control.font->face).c_str()));
            font = fonts.back().get();
        }
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
#ifdef TESSMOOR_LOADED
    InternetCloseHandle(internet);
    CoUninitialize();
#endif
    return 0;
}
