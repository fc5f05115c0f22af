// platform::startDetachedThread: every routine runs, and the process lives on,
// however many threads start while others end. MinGW's std::thread failed
// this under Wine: now and then a routine never ran, or the process died on a
// null pointer, when a detached thread ended just as the next one started.
// glibc's pthread_detach failed it too, under AddressSanitizer: detaching a
// thread that had just ended wrote to its released descriptor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/thread.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DetachedThreads, EveryRoutineRunsWhileOthersStartAndEnd) {
    // Shared with the threads, so that one that runs late finds it alive.
    const auto ran = std::make_shared<std::atomic<int>>(0);
    int started = 0;
    // Three seconds of starts, and at least the thousand the check below
    // needs however loaded the machine is (under ThreadSanitizer on a busy
    // machine, three seconds gave 916).
    const auto until = Clock::now() + 3s;
    const auto cap = Clock::now() + 60s;
    while ((started <= 1000 || (started < 50'000 && Clock::now() < until)) && Clock::now() < cap) {
        if (platform::startDetachedThread([ran] { ran->fetch_add(1); })) ++started;
        if (started % 8 == 0) std::this_thread::yield();  // let some end while the next ones start
    }
    ASSERT_GT(started, 1000);
    const auto deadline = Clock::now() + 60s;
    while (ran->load() < started && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran->load(), started);
}

}  // namespace
