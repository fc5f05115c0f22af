#include <windows.h>
#include <timeapi.h>

#include <optional>

#include "platform/fine_timer.h"
#include "platform/win32/system_library.h"

namespace platform {
namespace {

// winmm, loaded by the first fade rather than with the program: it brings the
// audio compression manager with it, whose start reads the registry.
struct TimerResolution {
    decltype(&timeBeginPeriod) begin;
    decltype(&timeEndPeriod) end;
};

std::optional<TimerResolution> loadWinmm() {
    const HMODULE library = win32::loadSystemLibrary(L"winmm.dll");
    TimerResolution resolution{};
    if (library == nullptr || !win32::lookUp(library, "timeBeginPeriod", resolution.begin) ||
        !win32::lookUp(library, "timeEndPeriod", resolution.end))
        return std::nullopt;
    return resolution;
}

// Initialised once, by whichever fade comes first. Without winmm the sleeps
// keep the default tick: a slower fade, nothing worse.
const TimerResolution* timerResolution() {
    static const std::optional<TimerResolution> resolution = loadWinmm();
    return resolution ? &*resolution : nullptr;
}

}  // namespace

// The default tick is 15.6 ms, which would stretch a 255-step fade of 1 ms
// sleeps to about 4 s. The raised resolution costs power, so it is held only
// while a fade runs.
FineTimer::FineTimer() {
    if (const TimerResolution* resolution = timerResolution()) resolution->begin(1);
}

FineTimer::~FineTimer() {
    if (const TimerResolution* resolution = timerResolution()) resolution->end(1);
}

}  // namespace platform
