#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace platform {
namespace {

std::FILE* fileOf(StandardStream stream) { return stream == StandardStream::Output ? stdout : stderr; }

// Windows 7 and earlier give WriteConsoleW a buffer of 64 KiB in all, shared
// with other calls: longer text fails there. So it goes in pieces well below
// that, never between the two halves of a surrogate pair.
constexpr std::size_t CONSOLE_PIECE = 8192;  // UTF-16 units

// How much of the text the console took: all of it, unless it refused.
std::size_t writeToConsole(HANDLE console, const std::wstring& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = std::min(CONSOLE_PIECE, text.size() - at);
        if (at + length < text.size() && IS_HIGH_SURROGATE(text[at + length - 1])) --length;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data() + at, static_cast<DWORD>(length), &written, nullptr) || written == 0)
            break;
        at += written;
    }
    return at;
}

}  // namespace

// The console's code page stays as the user has it: text reaches a console
// as UTF-16 (writeText), and the only bytes written to one are --field's.
ConsoleSession::ConsoleSession() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

ConsoleSession::~ConsoleSession() { std::fflush(stdout); }

void writeBytes(StandardStream stream, std::string_view bytes) {
    std::FILE* file = fileOf(stream);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
}

void writeText(StandardStream stream, std::string_view utf8) {
    const HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        writeBytes(stream, utf8);  // a pipe or a file: UTF-8
        return;
    }
    std::fflush(fileOf(stream));  // what went before, in order
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(std::max(units, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), units);
    // A console that takes nothing (it may be gone) still gets the bytes, as a file would.
    if (writeToConsole(handle, text) == 0 && !text.empty()) writeBytes(stream, utf8);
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

bool isDirectory(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
