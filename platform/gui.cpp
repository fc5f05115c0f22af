// The shared front of gui.h: the rules of the calls any thread may make, kept
// once for every backend, and the only state those threads touch.
#include "platform/gui.h"

#include <atomic>

namespace platform {
namespace {

// Atomics are trivially destructible, so a fade thread still running while
// the process exits never meets a destroyed object.
std::atomic<int> newestAlpha{255};
std::atomic<bool> alphaPending{false};
std::atomic<bool> endClaimed{false};  // the first endProgram decides the exit code
std::atomic<int> exitCode{0};
std::atomic<bool> ending{false};  // set after exitCode holds the code

}  // namespace

int runWindow(const WindowSpec& spec, const WindowEvents& events) {
    alphaPending.store(false);  // an opacity set while there was no window does nothing
    if (!detail::runWindowLoop(spec, events)) return 1;
    return exitCode.load();
}

// The fades call this up to a thousand times a second from their own threads.
// Only the newest value matters, so it is stored and the interface thread is
// woken once to apply whatever is newest by then, rather than queueing stale ones.
void setWindowOpacity(int alpha) {
    newestAlpha.store(alpha < 0 || alpha > 255 ? 255 : alpha);
    if (!alphaPending.exchange(true)) detail::wakeInterfaceThread();
}

void endProgram(int code) {
    if (endClaimed.exchange(true)) return;
    exitCode.store(code);
    ending.store(true);
    detail::wakeInterfaceThread();
}

namespace detail {

bool crossThreadWorkPending() { return alphaPending.load() || ending.load(); }

void doCrossThreadWork() {
    // The end is read before the opacity: endProgram comes after a fade's
    // last step, so once the end is seen that step is the newest value. Read
    // after the opacity, an end that arrived while an earlier step was being
    // applied would close the window without its last step.
    const bool end = ending.load();
    // Clear the flag before reading: a value stored after the read sets it
    // again, so the newest value is always applied.
    if (alphaPending.exchange(false)) applyOpacity(static_cast<std::uint8_t>(newestAlpha.load()));
    if (end) leaveLoop();
}

}  // namespace detail
}  // namespace platform
