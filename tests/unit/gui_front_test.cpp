// The shared front of gui.h, with a recording backend: what reaches the
// backend from setWindowOpacity and endProgram, whichever thread calls them.
// Only the first endProgram of a process counts, so one case covers ending.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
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

TEST(EndProgram, OnlyTheFirstCountsAndTheLastOpacityIsAppliedBeforeTheLoopEnds) {
    platform::setWindowOpacity(99);  // no window yet: nothing happens
    std::vector<std::string> inTheLoop;
    int wakesAfterEnd = 0;
    loopScript = [&] {
        doCrossThreadWork();
        inTheLoop = takeRecord();
        const int wakesBefore = wakes.load();
        // A fade's last step and the end it asks for arrive while the interface
        // thread is still applying the step before.
        whileApplying = [] {
            tests::runOnThreads(1, [] {
                platform::setWindowOpacity(0);
                platform::endProgram(3);
            });
            tests::runOnThreads(1, [] { platform::endProgram(5); });
        };
        platform::setWindowOpacity(40);
        // The loop: work while any is pending, until it is told to leave.
        for (int turn = 0; turn < 10 && crossThreadWorkPending() && !left.load(); ++turn) doCrossThreadWork();
        wakesAfterEnd = wakes.load() - wakesBefore;
    };
    const platform::WindowSpec spec{"", {0, 0, 1, 1}, {}};
    EXPECT_EQ(platform::runWindow(spec, {}), 3);
    EXPECT_TRUE(inTheLoop.empty());
    EXPECT_EQ(wakesAfterEnd, 3);  // one for each opacity, one for the first end
    EXPECT_EQ(takeRecord(), (std::vector<std::string>{"alpha 40", "alpha 0", "leave"}));
}

}  // namespace
