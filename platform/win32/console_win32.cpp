#include "platform/console.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace platform {

ConsoleSession::ConsoleSession() : savedCodePage_(GetConsoleOutputCP()) {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    if (savedCodePage_ != 0) SetConsoleOutputCP(CP_UTF8);
}

// The console outlives the program: what is still buffered goes out in UTF-8,
// then the console gets back the code page it had.
ConsoleSession::~ConsoleSession() {
    std::fflush(stdout);
    if (savedCodePage_ != 0) SetConsoleOutputCP(savedCodePage_);
}

std::vector<std::string> utf8Arguments(int, char**) {
    struct LocalFreer {
        void operator()(wchar_t** p) const { LocalFree(p); }
    };
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        const wchar_t* arg = wide.get()[i];
        const int size = WideCharToMultiByte(CP_UTF8, 0, arg, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size > 0 ? size - 1 : 0, '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, arg, -1, utf8.data(), size, nullptr, nullptr);
        args.push_back(std::move(utf8));
    }
    return args;
}

std::filesystem::path pathFromArgument(const std::string& argument) {
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

}  // namespace platform
