// Threads that nobody waits for (the fades, and a request that httpGet stops
// waiting for at its deadline), and the lock and the wake-up that such a
// thread shares with the one that started it.
//
// The system's own, on each system: the Windows programs link no thread
// library (MinGW-w64's win32 thread model, whose standard library has no
// std::thread, std::mutex or std::condition_variable).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Runs routine on a new thread whose handle nobody keeps and nobody joins.
// False when no thread could be started; routine has then not run.
bool startDetachedThread(std::function<void()> routine);

// A lock between the threads of one process; not recursive. lock() and
// unlock() make it a lockable for std::lock_guard and std::unique_lock.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

private:
    friend class ConditionVariable;
    struct Native;
    std::unique_ptr<Native> native_;
};

// Where a thread that holds a Mutex waits for another to change what the
// mutex guards; that thread notifies after the change.
class ConditionVariable {
public:
    using Clock = std::chrono::steady_clock;

    ConditionVariable();
    ~ConditionVariable();
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // Wakes every thread that waits here.
    void notifyAll();

    // Waits, holding lock again whenever it looks, until done() is true or the
    // deadline has passed; done()'s value at the end.
    template <class Done>
    bool waitUntil(std::unique_lock<Mutex>& lock, Clock::time_point deadline, Done done) {
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            wait(lock, deadline);
        }
        return true;
    }

private:
    // Releases the lock until a notification, the deadline, or a wake-up for
    // no reason (both systems have them); holds it again on return.
    void wait(std::unique_lock<Mutex>& lock, Clock::time_point deadline);

    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace platform
