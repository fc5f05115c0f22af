#include <pthread.h>

#include <memory>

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

}  // namespace platform
