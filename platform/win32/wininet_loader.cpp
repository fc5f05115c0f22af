#include "platform/win32/wininet_loader.h"

#include <optional>

#include "platform/win32/system_library.h"

namespace platform {
namespace {

std::optional<WinInetLibrary> load() {
    const HMODULE library = win32::loadSystemLibrary(L"wininet.dll");
    if (library == nullptr) return std::nullopt;
    WinInetLibrary wininet{};
    using win32::lookUp;
    const bool complete = lookUp(library, "InternetOpenW", wininet.internetOpen) &&
                          lookUp(library, "InternetConnectW", wininet.internetConnect) &&
                          lookUp(library, "InternetCrackUrlW", wininet.internetCrackUrl) &&
                          lookUp(library, "InternetCombineUrlW", wininet.internetCombineUrl) &&
                          lookUp(library, "InternetSetOptionW", wininet.internetSetOption) &&
                          lookUp(library, "InternetQueryDataAvailable", wininet.internetQueryDataAvailable) &&
                          lookUp(library, "InternetReadFile", wininet.internetReadFile) &&
                          lookUp(library, "InternetCloseHandle", wininet.internetCloseHandle) &&
                          lookUp(library, "HttpOpenRequestW", wininet.httpOpenRequest) &&
                          lookUp(library, "HttpSendRequestW", wininet.httpSendRequest) &&
                          lookUp(library, "HttpQueryInfoW", wininet.httpQueryInfo);
    if (!complete) return std::nullopt;  // the library stays: unloading it buys nothing
    return wininet;
}

}  // namespace

const WinInetLibrary* loadWinInet() {
    // Initialised once: exactly one thread loads, any other caller waits for it.
    static const std::optional<WinInetLibrary> wininet = load();
    return wininet ? &*wininet : nullptr;
}

}  // namespace platform
