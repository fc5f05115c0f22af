#include <windows.h>
#include <shellapi.h>
#include <wininet.h>

#include "platform/shell.h"
#include "platform/win32/system_library.h"
#include "platform/win32/wide.h"

namespace platform::detail {
namespace {

// The shell is loaded by the first click rather than with the program: its
// start reads the user's folders from the registry, which the window need
// not wait for. nullptr when it cannot be loaded: nothing is opened.
decltype(&ShellExecuteW) shellExecute() {
    static const auto execute = [] {
        decltype(&ShellExecuteW) function = nullptr;
        const HMODULE library = win32::loadSystemLibrary(L"shell32.dll");
        return library != nullptr && win32::lookUp(library, "ShellExecuteW", function) ? function : nullptr;
    }();
    return execute;
}

}  // namespace

void shellOpen(std::string_view checkedAddress) {
    const std::wstring address = win32::widen(checkedAddress);
    // The shared check keeps the length under INTERNET_MAX_URL_LENGTH (given a
    // 1 MiB address, Wine's shell32 overruns its stack and the updater ends).
    static_assert(MAX_ADDRESS_UNITS < INTERNET_MAX_URL_LENGTH);
    if (address.empty()) return;  // not valid GB18030: there is nothing sound to open
    const auto execute = shellExecute();
    if (execute == nullptr) return;
    // Called from a click on the interface thread, so the active window is the
    // updater's: the shell's own messages, if any, stay in front of it.
    execute(GetActiveWindow(), L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace platform::detail
