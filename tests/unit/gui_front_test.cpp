// The shared front of gui.h, with a recording backend: what reaches the
// backend from setWindowOpacity and endProgram, whichever thread calls them.
// Only the first endProgram of a process counts: each ending runs in a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui.h"
#include "platform/thread.h"
#include "tests/unit/on_threads.h"

// The backend, recorded. The interface thread is whichever thread calls
// doCrossThreadWork; the loop is the case's own script.
namespace {
std::atomic<int> wakes{0};
platform::Mutex recordMutex;
std::vector<std::string> applied;  // "alpha N" and "leave", in the order they came
std::function<void()> loopScript;
std::function<void()> whileApplying;  // runs once, inside the next applyOpacity
std::atomic<bool> left{false};        // leaveLoop was called

void record(std::string what) {
    const std::lock_guard<platform::Mutex> lock(recordMutex);
    applied.push_back(std::move(what));
}

std::vector<std::string> takeRecord() {
    const std::lock_guard<platform::Mutex> lock(recordMutex);
    return std::exchange(applied, {});
}

// The opacities applied since the last look; a case that runs after the
// program's end also sees "leave".
std::vector<std::string> takeOpacities() {
    std::vector<std::string> opacities;
    for (std::string& what : takeRecord())
        if (what != "leave") opacities.push_back(std::move(what));
    return opacities;
}
}  // namespace

bool platform::detail::runWindowLoop(const WindowSpec&, const WindowEvents&) {
    loopScript();
    return true;
}
void platform::detail::wakeInterfaceThread() { wakes.fetch_add(1); }
void platform::detail::applyOpacity(std::uint8_t alpha) {
    record("alpha " + std::to_string(alpha));
    if (whileApplying) std::exchange(whileApplying, {})();
}
void platform::detail::leaveLoop() {
    record("leave");
    left.store(true);
}

namespace {

using platform::detail::crossThreadWorkPending;
using platform::detail::doCrossThreadWork;

struct OpacityCase {
    const char* name;
    int set;
    int applied;
};

const OpacityCase OPACITIES[] = {
    {"Invisible", 0, 0},    {"Half", 128, 128},        {"Opaque", 255, 255},       {"JustOver", 256, 255},
    {"JustUnder", -1, 255}, {"Largest", INT_MAX, 255}, {"Smallest", INT_MIN, 255},
};

class Opacity : public testing::TestWithParam<OpacityCase> {};

TEST_P(Opacity, ValuesOutsideTheRangeAreAppliedAsOpaque) {
    doCrossThreadWork();
    takeRecord();
    platform::setWindowOpacity(GetParam().set);
    ASSERT_TRUE(crossThreadWorkPending());
    doCrossThreadWork();
    EXPECT_EQ(takeOpacities(), std::vector<std::string>{"alpha " + std::to_string(GetParam().applied)});
}

INSTANTIATE_TEST_SUITE_P(Rows, Opacity, testing::ValuesIn(OPACITIES),
                         [](const testing::TestParamInfo<OpacityCase>& info) { return std::string(info.param.name); });

TEST(Opacity, SettingsFromManyThreadsWakeOnceAndTheNewestIsApplied) {
    doCrossThreadWork();
    takeRecord();
    const int wakesBefore = wakes.load();
    tests::runOnThreads(4, [] {
        for (int alpha = 0; alpha < 1000; ++alpha) platform::setWindowOpacity(alpha % 200);
    });
    platform::setWindowOpacity(201);  // the newest
    EXPECT_EQ(wakes.load(), wakesBefore + 1);
    doCrossThreadWork();
    EXPECT_EQ(takeOpacities(), std::vector<std::string>{"alpha 201"});
    platform::setWindowOpacity(7);  // applied: the next one wakes again
    EXPECT_EQ(wakes.load(), wakesBefore + 2);
}

// Ending the program. Only the first endProgram of a process counts, so each
// case runs in a process of its own: the child runs the window with the
// case's loop, says on standard error what the backend was given and exits
// 0 when that is what the case expects.
struct EndCase {
    const char* name;
    // The interface thread's loop, from the moment the window is there; it
    // returns how often the backend was woken from then on.
    int (*loop)();
    // What runWindow returned; what the backend was given ("alpha N", "leave"),
    // in order; how often it was woken.
    const char* expected;
};

// The loop as a backend runs it: work while any is pending, until it is told to leave.
void runTheLoop() {
    for (int turn = 0; turn < 10 && crossThreadWorkPending() && !left.load(); ++turn) doCrossThreadWork();
}

const EndCase ENDINGS[] = {
    // A fade's last step and the end it asks for arrive while the interface
    // thread is still applying the step before; a second end comes too late.
    {"EndWhileAnEarlierStepIsApplied",
     [] {
         const int wakesBefore = wakes.load();
         whileApplying = [] {
             tests::runOnThreads(1, [] {
                 platform::setWindowOpacity(0);
                 platform::endProgram(3);
             });
             tests::runOnThreads(1, [] { platform::endProgram(5); });
         };
         platform::setWindowOpacity(40);
         runTheLoop();
         return wakes.load() - wakesBefore;  // one for each opacity, one for the first end
     },
     "exit 3; alpha 40, alpha 0, leave; 3 wakes"},
    // The fade's last step was applied before its end arrived: the end alone
    // must wake the interface thread.
    {"EndAfterTheLastStepWasApplied",
     [] {
         const int wakesBefore = wakes.load();
         platform::setWindowOpacity(0);
         runTheLoop();
         tests::runOnThreads(1, [] { platform::endProgram(0); });
         runTheLoop();
         return wakes.load() - wakesBefore;
     },
     "exit 0; alpha 0, leave; 2 wakes"},
};

std::string runEnding(const EndCase& c) {
    platform::setWindowOpacity(99);  // no window yet: nothing happens
    std::string nothingBefore;
    int wakesAfterShown = 0;
    loopScript = [&] {
        doCrossThreadWork();
        if (!takeRecord().empty()) nothingBefore = "applied before the window was there; ";
        wakesAfterShown = c.loop();
    };
    const platform::WindowSpec spec{"", {0, 0, 1, 1}, {}};
    const int exitCode = platform::runWindow(spec, {});
    std::string given;
    for (const std::string& what : takeRecord()) given += (given.empty() ? "" : ", ") + what;
    return nothingBefore + "exit " + std::to_string(exitCode) + "; " + given + "; " + std::to_string(wakesAfterShown) +
           " wakes";
}

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndProgram : public testing::TestWithParam<EndCase> {};

TEST_P(EndProgram, TheLastOpacityIsAppliedAndOnlyTheFirstEndCounts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork of this one
    const EndCase& c = GetParam();
    EXPECT_EXIT(
        {
            const std::string given = runEnding(c);
            std::fprintf(stderr, "%s\n", given.c_str());
            std::exit(given == c.expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << "expected: " << c.expected;
}

INSTANTIATE_TEST_SUITE_P(Rows, EndProgram, testing::ValuesIn(ENDINGS),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
