#include "platform/console.h"

#include <sys/stat.h>

#include <cstdio>

namespace platform {

// Streams carry bytes already, and the terminal decides how to show them.
ConsoleSession::ConsoleSession() = default;

ConsoleSession::~ConsoleSession() { std::fflush(stdout); }

void writeBytes(StandardStream stream, std::string_view bytes) {
    std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
}

void writeText(StandardStream stream, std::string_view utf8) { writeBytes(stream, utf8); }

std::vector<std::string> utf8Arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

// File names are bytes here; taken as they are.
std::filesystem::path pathFromArgument(const std::string& argument) { return argument; }

bool isDirectory(const std::filesystem::path& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace platform
