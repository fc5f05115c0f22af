#include <system_error>
#include <thread>

#include "platform/thread.h"

namespace platform {

bool startDetachedThread(std::function<void()> routine) {
    try {
        std::thread(std::move(routine)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace platform
