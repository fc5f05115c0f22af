// GoogleTest's Notification on a Windows event (notification.h beside this file, which the build
// gives GoogleTest as gtest/internal/custom/gtest-port.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "gtest/internal/gtest-port.h"

namespace testing {
namespace internal {

Notification::Notification() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (event_ == nullptr) {
        std::fprintf(stderr, "GoogleTest: no event for a notification (error %lu)\n", GetLastError());
        std::abort();
    }
}

Notification::~Notification() { CloseHandle(event_); }

void Notification::Notify() { SetEvent(event_); }

void Notification::WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

}  // namespace internal
}  // namespace testing
