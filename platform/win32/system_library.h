// Windows' own DLLs loaded when first needed rather than with the program:
// each one the executable imports is mapped and initialised, with everything
// it imports in turn, before the program's first instruction runs.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// A DLL of the system folder, and only of it: no copy planted beside the
// executable or in the working folder is taken. Stays loaded for the rest of
// the process, as an imported one would. nullptr when it cannot be loaded.
inline HMODULE loadSystemLibrary(const wchar_t* name) {
    HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows 7 without its 2011 loader update knows no search flags.
    if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        wchar_t folder[MAX_PATH];
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return nullptr;
        const std::wstring path = std::wstring(folder, length) + L"\\" + name;
        library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return library;
}

// A function of a loaded DLL, with the type its header declares; false when it
// is missing.
template <typename Function>
bool lookUp(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return function != nullptr;
}

}  // namespace platform::win32
