#include <windows.h>
#include <process.h>

#include <cstdint>
#include <memory>

#include "platform/thread.h"

namespace platform {
namespace {

using Routine = std::function<void()>;

unsigned __stdcall run(void* routine) {
    const std::unique_ptr<Routine> owned(static_cast<Routine*>(routine));
    (*owned)();
    return 0;
}

}  // namespace

// Not std::thread: MinGW's std::thread runs on winpthreads, whose detached
// threads race with the next thread that starts while one of them ends. The
// new thread can then begin without its routine, and the process dies reading
// a null pointer (winpthreads of mingw-w64 10; 32-bit, under Wine, within some
// ten thousand starts). A plain Windows thread carries its routine itself.
bool startDetachedThread(std::function<void()> routine) {
    auto owned = std::make_unique<Routine>(std::move(routine));
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, run, owned.get(), 0, nullptr);
    if (thread == 0) return false;
    owned.release();  // the thread's now
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

}  // namespace platform
