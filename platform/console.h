// A command-line program's view of its console: arguments in UTF-8, standard
// streams that carry bytes unchanged, and a console that shows UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// While it lives: standard input and output carry bytes unchanged (no CR LF
// translation, which would alter both pages and raw output), and the console
// shows UTF-8. Afterwards the console gets back what it had, once what is
// still buffered has gone out.
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

private:
    unsigned int savedCodePage_ = 0;  // Windows: the console's own output code page; 0 without a console
};

// The arguments after the program's name, in UTF-8. On Windows they come from
// the wide command line: argv is in the ANSI code page there.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// A file name given as an argument (from utf8Arguments).
std::filesystem::path pathFromArgument(const std::string& argument);

}  // namespace platform
