#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/thread.h"

namespace platform {
namespace {

using Routine = std::function<void()>;

// noexcept: a routine that throws ends the process, as with std::thread.
void* run(void* routine) noexcept {
    const std::unique_ptr<Routine> owned(static_cast<Routine*>(routine));
    (*owned)();
    return nullptr;
}

class DetachedAttributes {
public:
    DetachedAttributes() {
        ready_ = pthread_attr_init(&attributes_) == 0;
        if (ready_ && pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED) != 0) {
            pthread_attr_destroy(&attributes_);
            ready_ = false;
        }
    }
    ~DetachedAttributes() {
        if (ready_) pthread_attr_destroy(&attributes_);
    }
    DetachedAttributes(const DetachedAttributes&) = delete;
    DetachedAttributes& operator=(const DetachedAttributes&) = delete;

    const pthread_attr_t* get() const { return ready_ ? &attributes_ : nullptr; }

private:
    pthread_attr_t attributes_{};
    bool ready_ = false;
};

}  // namespace

// Not std::thread(...).detach(): glibc's pthread_detach (2.36, Debian 12) races
// with the thread's own exit when the thread has just ended, and can write to a
// thread descriptor the ending thread has already released (a SEGV in
// __nptl_free_tcb, seen under AddressSanitizer while thousands of short threads
// started and ended). A thread created detached is never detached afterwards.
bool startDetachedThread(std::function<void()> routine) {
    const DetachedAttributes attributes;
    if (!attributes.get()) return false;
    auto owned = std::make_unique<Routine>(std::move(routine));
    pthread_t thread;
    if (pthread_create(&thread, attributes.get(), run, owned.get()) != 0) return false;
    owned.release();  // the thread's now
    return true;
}

// The standard library's, which ThreadSanitizer knows.
struct Mutex::Native {
    std::mutex mutex;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { native_->mutex.lock(); }
void Mutex::unlock() { native_->mutex.unlock(); }

struct ConditionVariable::Native {
    std::condition_variable condition;
};

ConditionVariable::ConditionVariable() : native_(std::make_unique<Native>()) {}
ConditionVariable::~ConditionVariable() = default;
void ConditionVariable::notifyAll() { native_->condition.notify_all(); }

void ConditionVariable::wait(std::unique_lock<Mutex>& lock, Clock::time_point deadline) {
    // The caller's lock holds the native mutex: waiting releases and takes
    // that one again, and the caller's lock still owns it afterwards.
    std::unique_lock<std::mutex> native(lock.mutex()->native_->mutex, std::adopt_lock);
    native_->condition.wait_until(native, deadline);
    native.release();
}

}  // namespace platform
