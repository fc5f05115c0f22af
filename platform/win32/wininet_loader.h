// WinINet, loaded at run time instead of imported: it brings the shell, the
// network providers and the sockets with it, which the updater can load on a
// thread of its own while its window is built (prepareHttp).
#pragma once

#include <windows.h>
#include <wininet.h>

namespace platform {

// The WinINet functions that the HTTP backend calls, looked up once.
struct WinInetLibrary {
    decltype(&InternetOpenW) internetOpen;
    decltype(&InternetConnectW) internetConnect;
    decltype(&InternetCrackUrlW) internetCrackUrl;
    decltype(&InternetCombineUrlW) internetCombineUrl;
    decltype(&InternetSetOptionW) internetSetOption;
    decltype(&InternetQueryDataAvailable) internetQueryDataAvailable;
    decltype(&InternetReadFile) internetReadFile;
    decltype(&InternetCloseHandle) internetCloseHandle;
    decltype(&HttpOpenRequestW) httpOpenRequest;
    decltype(&HttpSendRequestW) httpSendRequest;
    decltype(&HttpQueryInfoW) httpQueryInfo;
};

// The first call, from any thread, loads WinINet; later calls wait for that
// and return the same table. nullptr when the library or one of the functions
// is missing: the request then fails before a body arrives.
const WinInetLibrary* loadWinInet();

}  // namespace platform
