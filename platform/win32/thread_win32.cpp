#include <windows.h>
#include <process.h>

#include <cstdint>
#include <memory>

#include "platform/thread.h"

namespace platform {
namespace {

using Routine = std::function<void()>;

unsigned __stdcall run(void* routine) {
    const std::unique_ptr<Routine> owned(static_cast<Routine*>(routine));
    (*owned)();
    return 0;
}

}  // namespace

// A Windows thread, which carries its routine itself: the win32 thread
// model's standard library has no std::thread.
bool startDetachedThread(std::function<void()> routine) {
    auto owned = std::make_unique<Routine>(std::move(routine));
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, run, owned.get(), 0, nullptr);
    if (thread == 0) return false;
    owned.release();  // the thread's now
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

// Slim reader/writer locks and condition variables (Windows Vista on): no
// handle to close, nothing to free, and a lock that is never contended never
// enters the kernel.
struct Mutex::Native {
    SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { AcquireSRWLockExclusive(&native_->lock); }
void Mutex::unlock() { ReleaseSRWLockExclusive(&native_->lock); }

struct ConditionVariable::Native {
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

ConditionVariable::ConditionVariable() : native_(std::make_unique<Native>()) {}
ConditionVariable::~ConditionVariable() = default;
void ConditionVariable::notifyAll() { WakeAllConditionVariable(&native_->condition); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock, Clock::time_point deadline) {
    // Whole milliseconds, rounded up: a wait never ends before the deadline
    // only because it was rounded. INFINITE is one more than the longest.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    constexpr auto longest = static_cast<long long>(INFINITE - 1);
    const DWORD milliseconds = static_cast<DWORD>(left < longest ? left : longest);
    // A time-out (ERROR_TIMEOUT) is one of the ends the caller looks at.
    SleepConditionVariableSRW(&native_->condition, &lock.mutex()->native_->lock, milliseconds, 0);
}

}  // namespace platform
