// Test driver for the updater under Wine: a console program, run in the same
// Wine prefix as the updater, that looks at and pokes the updater's window the
// way a user and the system would. Prints one JSON object on standard output
// (tests/support/json_writer.h: texts are escaped to ASCII so that no code page
// stands between it and the test).
//
//   driver wait (window|visible|opaque|gone) TIMEOUT_MS   state once the condition holds (exit 1 if it never does)
//   driver state                                          the window and its controls
//   driver click CONTROL_ID                               BM_CLICK on a button
//   driver keys (tab|shift+tab|space|return)...           brings the window to the front and types the keys as a
//                                                         user would (SendInput); the focused control's id after each
//   driver close COUNT WAIT_MS [move|menu]                as soon as the window exists (waiting up to WAIT_MS),
//                                                         posts WM_CLOSE COUNT times, back to back, then waits
//                                                         until the window is gone: its opacity when the requests
//                                                         went, and whether it went within 30 s; with move or
//                                                         menu, from inside the modal loop of moving the window
//                                                         or of its system menu (exit 1 if it never starts)
//   driver accessible                                     the window and its children as MSAA gives them to
//                                                         screen readers (AccessibleChildren, in that order):
//                                                         name and description of each
#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json_writer.h"
#include "platform/win32/window_class.h"

namespace {

using platform::WINDOW_CLASS;

// Left, top, width, height.
void rect(JsonWriter& json, const RECT& r) {
    json.beginArray().value(r.left).value(r.top).value(r.right - r.left).value(r.bottom - r.top).endArray();
}

std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

HWND findWindow() { return FindWindowW(WINDOW_CLASS, nullptr); }

// -1 when the window is not layered or its alpha is unset.
int alphaOf(HWND window) {
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) return -1;
    return alpha;
}

// A window handle as a number (Wine's messages print it in hexadecimal).
std::uintptr_t handle(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

std::string stateJson(HWND window) {
    JsonWriter json;
    json.beginObject().key("window");
    if (!window) return json.null().endObject().text();
    RECT outer;
    GetWindowRect(window, &outer);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    json.beginObject().key("title").value(windowText(window)).key("rect");
    rect(json, outer);
    json.key("client_origin").beginArray().value(origin.x).value(origin.y).endArray();
    json.key("visible").value(IsWindowVisible(window) != FALSE);
    json.key("layered").value((exStyle & WS_EX_LAYERED) != 0);
    json.key("resizable").value((style & WS_THICKFRAME) != 0);
    json.key("maximizable").value((style & WS_MAXIMIZEBOX) != 0);
    json.key("alpha").value(alphaOf(window)).key("handle").value(handle(window)).endObject();
    json.key("controls").beginArray();
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        json.beginObject().key("id").value(GetDlgCtrlID(child));
        json.key("class").value(className(child)).key("text").value(windowText(child)).key("rect");
        rect(json, r);
        json.key("enabled").value(IsWindowEnabled(child) != FALSE);
        json.key("visible").value(IsWindowVisible(child) != FALSE).key("handle").value(handle(child)).endObject();
    }
    return json.endArray().endObject().text();
}

void print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

using Clock = std::chrono::steady_clock;

bool holds(const std::wstring& condition, HWND window) {
    if (condition == L"gone") return window == nullptr;
    if (!window) return false;
    if (condition == L"window") return true;
    if (condition == L"visible") return IsWindowVisible(window);
    if (condition == L"opaque") return IsWindowVisible(window) && alphaOf(window) == 255;
    return false;
}

int wait(const std::wstring& condition, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        HWND window = findWindow();
        if (holds(condition, window)) {
            print(stateJson(window));
            return 0;
        }
        if (Clock::now() >= deadline) {
            print(stateJson(window));
            return 1;
        }
        Sleep(2);
    }
}

// Whether the window is gone within timeoutMs.
bool waitGone(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (findWindow()) {
        if (Clock::now() >= deadline) return false;
        Sleep(1);
    }
    return true;
}

int clickButton(int id) {
    HWND window = findWindow();
    HWND button = window ? GetDlgItem(window, id) : nullptr;
    if (!button) return 1;
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 1;
}

// The control that has the keyboard focus in the window's thread, 0 for none.
int focusedId(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || !info.hwndFocus) return 0;
    return GetDlgCtrlID(info.hwndFocus);
}

int typeKeys(const std::vector<std::wstring>& names) {
    HWND window = findWindow();
    if (!window) return 1;
    SetForegroundWindow(window);
    Sleep(200);
    JsonWriter json;
    json.beginObject().key("focus").beginArray();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool shift = names[i] == L"shift+tab";
        const WORD key = names[i] == L"tab" || shift ? VK_TAB
                         : names[i] == L"space"      ? VK_SPACE
                         : names[i] == L"return"     ? VK_RETURN
                                                     : 0;
        if (!key) return 2;
        // Shift held around the key when asked for.
        std::vector<INPUT> input;
        const auto press = [&input](WORD vk, DWORD flags) {
            INPUT event{};
            event.type = INPUT_KEYBOARD;
            event.ki.wVk = vk;
            event.ki.dwFlags = flags;
            input.push_back(event);
        };
        if (shift) press(VK_SHIFT, 0);
        press(key, 0);
        press(key, KEYEVENTF_KEYUP);
        if (shift) press(VK_SHIFT, KEYEVENTF_KEYUP);
        const UINT count = static_cast<UINT>(input.size());
        if (SendInput(count, input.data(), sizeof(INPUT)) != count) return 1;
        Sleep(300);  // the updater's thread takes the keys from its queue
        json.value(focusedId(window));
    }
    print(json.endArray().endObject().text());
    return 0;
}

// Starts a modal loop of the window's, as the keyboard would (moving it, or
// Alt+Space for its system menu), and waits until its thread runs that loop.
bool enterModalLoop(HWND window, const std::wstring& loop, Clock::time_point deadline) {
    const bool move = loop == L"move";
    if (!move && loop != L"menu") return false;
    PostMessageW(window, WM_SYSCOMMAND, move ? SC_MOVE : SC_KEYMENU, move ? 0 : L' ');
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    const DWORD flag = move ? GUI_INMOVESIZE : GUI_INMENUMODE;
    for (;;) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(thread, &info) && (info.flags & flag)) return true;
        if (Clock::now() >= deadline) return false;
        Sleep(1);
    }
}

int postClose(int count, int waitMs, const std::wstring& modalLoop) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    HWND window = findWindow();
    while (!window && Clock::now() < deadline) {
        Sleep(1);
        window = findWindow();
    }
    if (!window) return 1;
    if (!modalLoop.empty() && !enterModalLoop(window, modalLoop, deadline)) return 1;
    const int alpha = alphaOf(window);
    for (int i = 0; i < count; ++i) PostMessageW(window, WM_CLOSE, 0, 0);
    // Followed from here, not by a second driver: the fade-out may be over
    // before another Wine program has started.
    const bool gone = waitGone(30000);
    JsonWriter json;
    print(json.beginObject().key("alpha_at_close").value(alpha).key("gone").value(gone).endObject().text());
    return 0;
}

struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComReleaser>;

struct ComApartment {
    ComApartment() : ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (ok) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool ok;
};

struct Variant {
    VARIANT value;
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

struct Bstr {
    BSTR text = nullptr;
    ~Bstr() { SysFreeString(text); }
    std::optional<std::wstring> value() const {
        if (!text) return std::nullopt;
        return std::wstring(text, SysStringLen(text));
    }
};

void text(JsonWriter& json, const std::optional<std::wstring>& value) {
    if (value)
        json.value(*value);
    else
        json.null();
}

// One child as a reader meets it. A child window comes as its window object;
// the control's own name, role and description are on that window's client
// object, which is what is read here (Wine's window objects give no names).
void accessible(JsonWriter& json, IAccessible* parent, const VARIANT& child) {
    VARIANT self;
    VariantInit(&self);
    V_VT(&self) = VT_I4;
    V_I4(&self) = CHILDID_SELF;
    ComPtr<IAccessible> own;
    IAccessible* object = parent;
    VARIANT id = child;
    if (V_VT(&child) == VT_DISPATCH && V_DISPATCH(&child)) {
        void* found = nullptr;
        HWND control = nullptr;
        if (FAILED(V_DISPATCH(&child)->QueryInterface(IID_IAccessible, &found))) {
            json.beginObject().key("name").null().endObject();
            return;
        }
        const ComPtr<IAccessible> windowObject{static_cast<IAccessible*>(found)};
        found = nullptr;
        if (FAILED(WindowFromAccessibleObject(windowObject.get(), &control)) || !control ||
            FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, &found))) {
            json.beginObject().key("name").null().endObject();
            return;
        }
        own.reset(static_cast<IAccessible*>(found));
        object = own.get();
        id = self;
    }
    Bstr name;
    Bstr description;
    object->get_accName(id, &name.text);
    object->get_accDescription(id, &description.text);
    json.beginObject().key("name");
    text(json, name.value());
    json.key("description");
    text(json, description.value());
    json.endObject();
}

int printAccessible(HWND window) {
    if (!window) return 1;
    const ComApartment com;
    void* found = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, &found))) return 1;
    const ComPtr<IAccessible> client{static_cast<IAccessible*>(found)};
    long count = 0;
    if (FAILED(client->get_accChildCount(&count)) || count < 0) return 1;
    std::vector<Variant> children(static_cast<std::size_t>(count));
    std::vector<VARIANT> raw(static_cast<std::size_t>(count));
    long obtained = 0;
    if (count > 0 && FAILED(AccessibleChildren(client.get(), 0, count, raw.data(), &obtained))) return 1;
    // Owned from here on, so each is cleared whatever happens below.
    for (long i = 0; i < obtained; ++i) children[static_cast<std::size_t>(i)].value = raw[static_cast<std::size_t>(i)];
    VARIANT self;
    VariantInit(&self);
    V_VT(&self) = VT_I4;
    V_I4(&self) = CHILDID_SELF;
    JsonWriter json;
    json.beginObject().key("window");
    accessible(json, client.get(), self);
    json.key("children").beginArray();
    for (long i = 0; i < obtained; ++i) accessible(json, client.get(), children[static_cast<std::size_t>(i)].value);
    print(json.endArray().endObject().text());
    return 0;
}

// Positions and sizes in real pixels, whatever DPI Wine is set to.
void becomeDpiAware() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    const auto perMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
    if (!setContext || !setContext(perMonitorAwareV2)) SetProcessDPIAware();
}

}  // namespace

int main() {
    becomeDpiAware();
    int count = 0;
    LPWSTR* raw = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args(raw, raw + count);
    LocalFree(raw);
    if (args.size() < 2) return 2;
    const std::wstring& command = args[1];
    try {
        if (command == L"wait" && args.size() == 4) return wait(args[2], std::stoi(args[3]));
        if (command == L"state") return print(stateJson(findWindow())), 0;
        if (command == L"accessible") return printAccessible(findWindow());
        if (command == L"click" && args.size() == 3) return clickButton(std::stoi(args[2]));
        if (command == L"keys" && args.size() >= 3) return typeKeys({args.begin() + 2, args.end()});
        if (command == L"close" && (args.size() == 4 || args.size() == 5))
            return postClose(std::stoi(args[2]), std::stoi(args[3]), args.size() == 5 ? args[4] : L"");
    } catch (const std::exception&) {
        return 2;
    }
    return 2;
}
