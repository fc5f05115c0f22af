// GoogleTest's hook for its port, which the build copies to gtest/internal/custom/gtest-port.h, in
// front of the packaged one for the MinGW-w64 builds: the win32 thread model's
// standard library has no std::mutex or std::condition_variable, on which
// GoogleTest's own Notification is built. This one waits on a Windows event.
#ifndef GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
#define GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

// Lets threads that GoogleTest starts for its own tests wait for the thread
// that starts them (notification.cc).
class Notification {
public:
    Notification();
    ~Notification();
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify();
    void WaitForNotification();

private:
    void* event_;  // a manual-reset event's HANDLE
};

}  // namespace internal
}  // namespace testing

#endif  // GOOGLETEST_INCLUDE_GTEST_INTERNAL_CUSTOM_GTEST_PORT_H_
