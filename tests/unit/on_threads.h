// Runs test code on threads of the platform's own (platform/thread.h) and
// waits for them: the Windows programs' standard library has no std::thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/thread.h"

namespace tests {

// Runs routine on count threads at once and returns when every one of them
// has returned from it (a minute at most: a routine that never returns fails
// the test instead of hanging it).
inline void runOnThreads(int count, const std::function<void()>& routine) {
    struct Ended {
        platform::Mutex mutex;
        platform::ConditionVariable condition;
        int count = 0;
    };
    const auto ended = std::make_shared<Ended>();  // the threads' too: a late one finds it alive
    int started = 0;
    for (int thread = 0; thread < count; ++thread) {
        const bool running = platform::startDetachedThread([ended, routine] {
            routine();
            {
                const std::lock_guard<platform::Mutex> lock(ended->mutex);
                ++ended->count;
            }
            ended->condition.notifyAll();
        });
        if (running) ++started;
    }
    std::unique_lock<platform::Mutex> lock(ended->mutex);
    const auto deadline = platform::ConditionVariable::Clock::now() + std::chrono::minutes(1);
    EXPECT_TRUE(ended->condition.waitUntil(lock, deadline, [&] { return ended->count == started; }))
        << ended->count << " of " << started << " threads returned";
    EXPECT_EQ(started, count) << "threads that could not start";
}

}  // namespace tests
