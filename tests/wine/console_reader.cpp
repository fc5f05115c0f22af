// Test tool for a console program on a real console under Wine: runs a
// command in a console of its own, whose output code page is the one given
// (936: a Chinese Windows 7's), with that console as the command's standard
// input, output and error, then reads back what the console shows. Prints one
// JSON object on the standard output it started with (tests/support/
// json_writer.h: ASCII, so no code page stands between it and the test).
//
//   console_reader CODE_PAGE PROGRAM [ARGUMENT...]
//
//   {"exit": the command's exit code, "codePageBefore" and "codePageAfter": the console's
//    output code page around the run, "lines": each row of the screen buffer above the
//    cursor, its trailing spaces left out}
// Exit 1, with a line on standard error, when there is no console to be had.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "json_writer.h"

namespace {

// Wide enough that no line of release-check's wraps (each character takes one
// cell on Wine's console), high enough for all of --help.
constexpr SHORT COLUMNS = 400;
constexpr SHORT ROWS = 500;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle openConsole(const wchar_t* name) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherited, OPEN_EXISTING, 0, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// A command line that CommandLineToArgvW reads back as these arguments.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

int fail(const char* what) {
    std::fprintf(stderr, "console_reader: %s (error %lu)\n", what, GetLastError());
    return 1;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** raw = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::vector<std::wstring> args(raw, raw + count);
    LocalFree(raw);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: console_reader CODE_PAGE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // The answer goes where this program's output went before it had a console.
    const HANDLE answer = GetStdHandle(STD_OUTPUT_HANDLE);

    FreeConsole();
    if (!AllocConsole()) return fail("no console");
    const Handle output = openConsole(L"CONOUT$");
    const Handle input = openConsole(L"CONIN$");
    if (!output || !input) return fail("cannot open the console");
    if (!SetConsoleScreenBufferSize(output.get(), {COLUMNS, ROWS})) return fail("cannot size the console");
    if (!SetConsoleOutputCP(static_cast<UINT>(std::wcstoul(args[1].c_str(), nullptr, 10))))
        return fail("cannot set the code page");
    const UINT before = GetConsoleOutputCP();

    std::wstring commandLine;
    for (std::size_t i = 2; i < args.size(); ++i) commandLine += (i > 2 ? L" " : L"") + quoted(args[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return fail("cannot start the program");
    const Handle processHandle(process.hProcess), threadHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output.get(), &info)) return fail("cannot read the console");
    JsonWriter json;
    json.beginObject().key("exit").value(static_cast<unsigned long>(exitCode));
    json.key("codePageBefore").value(before).key("codePageAfter").value(GetConsoleOutputCP());
    json.key("lines").beginArray();
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(output.get(), row.data(), static_cast<DWORD>(row.size()), {0, y}, &read);
        std::wstring line = row.substr(0, read);
        line.erase(line.find_last_not_of(L' ') + 1);
        json.value(std::wstring_view(line));
    }
    json.endArray().endObject();
    const std::string text = json.text() + "\n";
    DWORD written = 0;
    WriteFile(answer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return 0;
}
