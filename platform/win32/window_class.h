// The Win32 class of the updater's window: the backend registers it, and
// whatever looks for the window from outside (the tests' driver) finds it by it.
#pragma once

namespace platform {

constexpr wchar_t WINDOW_CLASS[] = L"TessmoorUpdaterWindow";

}  // namespace platform
