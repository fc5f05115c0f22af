// A command-line program's view of its console: arguments in UTF-8, standard
// input and output that carry bytes unchanged, and text that a console shows
// whatever its code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// While it lives: standard input and output carry bytes unchanged (no CR LF
// translation, which would alter both pages and raw output). Afterwards what
// is still buffered has gone out.
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
};

enum class StandardStream { Output, Error };

// Text for a person, in UTF-8. A Windows console gets it as UTF-16
// (WriteConsoleW), which it shows whatever its code page (936 on a Chinese
// Windows 7, whose console shows UTF-8 bytes unreliably); a pipe, a file and
// every stream on POSIX get the bytes as they are.
void writeText(StandardStream stream, std::string_view utf8);

// Bytes as they are, wherever the stream goes.
void writeBytes(StandardStream stream, std::string_view bytes);

// The arguments after the program's name, in UTF-8. On Windows they come from
// the wide command line: argv is in the ANSI code page there.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// A file name given as an argument (from utf8Arguments).
std::filesystem::path pathFromArgument(const std::string& argument);

// Whether path names a directory (following links); false when it cannot be
// told. Asked of the system directly: std::filesystem's operations would bring
// every file operation of the standard library into a Windows executable.
bool isDirectory(const std::filesystem::path& path);

}  // namespace platform
