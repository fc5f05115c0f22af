#include <windows.h>

#include "platform/locale.h"

namespace platform {
namespace {

// The variable's value, or empty when it is not set. A value that names a
// locale is ASCII; any other character stands as '?', which names none.
std::string variable(const wchar_t* name) {
    std::wstring value(64, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length >= value.size()) {  // too small: length is the size it needs
        value.resize(length);
        length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length >= value.size()) return {};
    }
    std::string ascii;
    for (DWORD i = 0; i < length; ++i) ascii += value[i] < 0x80 ? static_cast<char>(value[i]) : '?';
    return ascii;
}

}  // namespace

LocaleSettings localeSettings() {
    return {variable(L"LANGUAGE"), variable(L"LC_ALL"), variable(L"LC_MESSAGES"), variable(L"LANG"),
            GetUserDefaultUILanguage()};
}

}  // namespace platform
