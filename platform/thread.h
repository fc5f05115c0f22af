// Threads that nobody waits for: the fades, and a request that httpGet stops
// waiting for at its deadline.
#pragma once

#include <functional>

namespace platform {

// Runs routine on a new thread whose handle nobody keeps and nobody joins.
// False when no thread could be started; routine has then not run.
bool startDetachedThread(std::function<void()> routine);

}  // namespace platform
