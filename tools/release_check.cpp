// release-check: reads a release page the way the updater does and tells the
// page's maintainer what the updater would take from it, and why a value is empty.
//
//   release-check [--check-downloads] [--json] [--cacert FILE] [--connect-timeout S] [--max-time S] [SOURCE]
//   release-check --field NAME [--cacert FILE] [SOURCE]
//   release-check --version   (and the libiconv version it was built with)
//
// Exit 0 when download1Url, latestVersion and download2Url are all non-empty
// (and, with --check-downloads, their servers give a file), 1 otherwise, 2 for
// a usage error or an unreadable SOURCE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/encoding.h"
#include "platform/http.h"
#include "platform/large_buffer.h"
#include "platform/shell.h"
#include "release/download_check.h"
#include "release/release_page_reader.h"
#include "tools/report.h"

namespace {

using release::ReleaseInfo;
using release::Text;
using report::Field;
using report::FIELDS;
using report::Source;
using report::SourceKind;

constexpr int EXIT_COMPLETE = 0;
constexpr int EXIT_INCOMPLETE = 1;
constexpr int EXIT_USAGE = 2;

const Field* fieldNamed(std::string_view name) {
    for (const Field& field : FIELDS)
        if (field.name == name) return &field;
    return nullptr;
}

// The field names for the help, from FIELDS: comma-separated lines that
// continue the help's option column.
std::string fieldNames() {
    constexpr std::size_t indent = 16;
    constexpr std::size_t width = 79;
    std::string names;
    std::size_t column = indent + std::string_view("NAME is one of ").size();
    for (const Field& field : FIELDS) {
        const bool last = &field == &FIELDS[std::size(FIELDS) - 1];
        const std::size_t length = field.name.size() + 1;  // and its comma or full stop
        if (&field != &FIELDS[0]) {
            if (column + 1 + length > width) {
                names += "\n" + std::string(indent, ' ');
                column = indent;
            } else {
                names += ' ';
                ++column;
            }
        }
        names += field.name;
        names += last ? '.' : ',';
        column += length;
    }
    return names;
}

void printHelp() {
    std::printf(
        "Usage: release-check [--field NAME] [SOURCE]\n"
        "       release-check [--check-downloads] [--json] [--cacert FILE] [SOURCE]\n"
        "\n"
        "Reads a release page the way the updater does (UTF-8 converted to GB18030,\n"
        "then the two link assignments and the version taken out of it) and shows\n"
        "what the updater would take from it.\n"
        "\n"
        "SOURCE\n"
        "  http://... or https://...  fetched with the updater's own client and request\n"
        "  -                          standard input, taken as the response body\n"
        "  FILE                       a file whose bytes are taken as the response body\n"
        "  (none)                     the built-in release page:\n"
        "                             %.*s\n"
        "\n"
        "Options\n"
        "  --field NAME  print exactly that field's bytes on standard output and\n"
        "                nothing else: GB18030, as the updater holds them, no newline.\n"
        "                NAME is one of %s\n"
        "  --check-downloads\n"
        "                also ask the server of each download address that the\n"
        "                updater would open, the way a browser starts a download\n"
        "                (HEAD; where it does not settle it, a GET of the first\n"
        "                byte, which decides), and report the final address,\n"
        "                status, size, type, last change and time; a problem when\n"
        "                no file would come (no answer, time-out, status 400 or\n"
        "                above, a redirect to another scheme, a size of 0, an HTML\n"
        "                or text answer at download 1; at download 2, a web page\n"
        "                is a note: it may be a landing page)\n"
        "  --json        the report as one JSON object (see release-check(1))\n"
        "  --cacert FILE trust the CA certificates in FILE (PEM) instead of the\n"
        "                system's, for a private or test root: for the page, its\n"
        "                TLS 1.2 check and the download checks (not in the Windows\n"
        "                build, whose WinINet trusts the Windows certificate store)\n"
        "  --connect-timeout SECONDS\n"
        "                give up a connection after SECONDS instead of the updater's\n"
        "                10 (a decimal number: 1.5)\n"
        "  --max-time SECONDS\n"
        "                give up each request after SECONDS in all instead of the\n"
        "                updater's 20; the report says the limits it used\n"
        "  --help        show this help and exit\n"
        "  --version     show the version and the libiconv it converts with, and exit\n"
        "  --            the next argument is SOURCE even if it begins with -\n"
        "\n"
        "Without --field, a short report in UTF-8: for an address, how the request\n"
        "ended (the status that answered, or refused, timed out, over the size cap,\n"
        "too many redirects, ...); the latest version and the two download\n"
        "addresses; for each empty one, why (no body; body not UTF-8\n"
        "throughout, with the byte offset of the first bad sequence; marker missing;\n"
        "no end marker after it, and whether the page has LF line ends; first address\n"
        "without the prefix and suffix); and a warning for each address that the\n"
        "updater would refuse to open, and for each one that is plain http\n"
        "(except to a loopback address). For an https page, or one redirected\n"
        "through https, each https server is also tried with TLS 1.2 at most, which\n"
        "is what the updater on Windows 10 and earlier speaks: a warning names each\n"
        "one that refuses it. The Windows build says instead which TLS protocol\n"
        "its own fetch negotiated.\n"
        "\n"
        "The page must hold, each on a line ending in CR LF:\n"
        "  var link1 = \"%.*sVERSION%.*s\";\n"
        "  var link2 = \"SECOND ADDRESS\";\n"
        "\n"
        "Exit status\n"
        "  0  download1Url, latestVersion and download2Url are all non-empty (and,\n"
        "     with --check-downloads, no download has a problem)\n"
        "  1  any of them is empty, or a download has a problem\n"
        "  2  usage error, or SOURCE cannot be read\n",
        static_cast<int>(release::RELEASE_PAGE_URL.size()), release::RELEASE_PAGE_URL.data(), fieldNames().c_str(),
        static_cast<int>(release::DOWNLOAD_URL_PREFIX.size()), release::DOWNLOAD_URL_PREFIX.data(),
        static_cast<int>(release::DOWNLOAD_URL_SUFFIX.size()), release::DOWNLOAD_URL_SUFFIX.data());
}

// A time limit as curl's --max-time takes it: seconds, a decimal number above 0.
std::optional<std::chrono::milliseconds> secondsArgument(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(seconds > 0) || seconds > 86'400) return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "release-check: %s (see release-check --help)\n", report::terminalText(message).c_str());
    return EXIT_USAGE;
}

// ------------------------------------------------------------------ input

Source sourceFrom(const std::optional<std::string>& argument) {
    if (!argument) return {SourceKind::BuiltIn, std::string(release::RELEASE_PAGE_URL)};
    const std::string_view arg = *argument;
    // A web address as the updater's shell check takes one: the scheme in any case.
    if (platform::checkAddress(arg).problem != platform::AddressProblem::NotWebScheme)
        return {SourceKind::Url, *argument};
    if (arg == "-") return {SourceKind::StandardInput, "standard input"};
    return {SourceKind::File, *argument};
}

bool readStream(std::FILE* stream, std::string& bytes) {
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, got);
    return !std::ferror(stream);
}

bool readFile(const std::string& name, std::string& bytes) {
    const std::filesystem::path path = platform::pathFromArgument(name);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    // Straight into the body for a regular file; a file that changes size
    // meanwhile, or has none to tell (a pipe), is read on in pieces.
    const std::streamoff size = file.seekg(0, std::ios::end) ? std::streamoff(file.tellg()) : -1;
    if (size > 0 && file.seekg(0)) {
        bytes = platform::largeBuffer(static_cast<std::size_t>(size));
        file.read(bytes.data(), size);
        bytes.resize(static_cast<std::size_t>(file.gcount()));
    } else {
        file.clear();  // a pipe cannot seek; nothing of it was read yet
    }
    char buffer[1 << 16];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
    return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
    [[maybe_unused]] const platform::ConsoleSession console;
    const std::vector<std::string> args = platform::utf8Arguments(argc, argv);

    const Field* field = nullptr;
    bool checkDownloads = false;
    bool json = false;
    std::optional<std::string> caFile;
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> totalTimeout;
    std::optional<std::string> sourceArgument;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            printHelp();
            return EXIT_COMPLETE;
        }
        if (!optionsEnded && arg == "--version") {
            std::printf("release-check %s\nbuilt with %s\n", TESSMOOR_VERSION, platform::converterVersion().c_str());
            return EXIT_COMPLETE;
        }
        if (!optionsEnded && arg == "--field") {
            if (field != nullptr) return usageError("--field given twice");
            if (i + 1 == args.size()) return usageError("--field needs a NAME");
            field = fieldNamed(args[++i]);
            if (field == nullptr) return usageError("unknown field '" + args[i] + "'");
        } else if (!optionsEnded && arg == "--check-downloads") {
            checkDownloads = true;
        } else if (!optionsEnded && arg == "--json") {
            json = true;
        } else if (!optionsEnded && arg == "--cacert") {
            if (caFile) return usageError("--cacert given twice");
            if (i + 1 == args.size()) return usageError("--cacert needs a FILE");
            caFile = args[++i];
        } else if (!optionsEnded && (arg == "--connect-timeout" || arg == "--max-time")) {
            auto& limit = arg == "--max-time" ? totalTimeout : connectTimeout;
            if (limit) return usageError(arg + " given twice");
            if (i + 1 == args.size()) return usageError(arg + " needs SECONDS");
            limit = secondsArgument(args[++i]);
            if (!limit) return usageError(arg + " takes a number of seconds above 0, not '" + args[i] + "'");
        } else if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else if (sourceArgument) {
            return usageError("more than one SOURCE");
        } else {
            sourceArgument = arg;
        }
    }

    if (field != nullptr && (json || checkDownloads))
        return usageError(std::string("--field prints the field alone, without ") +
                          (json ? "--json" : "--check-downloads"));

    platform::HttpLimits limits;
    if (connectTimeout) limits.connectTimeout = *connectTimeout;
    if (totalTimeout) limits.totalTimeout = *totalTimeout;
    if (caFile) {
        if (!platform::HTTP_TAKES_CA_FILE)
            return usageError(
                "--cacert: this build fetches with WinINet, which trusts the Windows certificate store "
                "alone; add the root certificate there");
        // Said now, rather than as a failed handshake with each server.
        const std::filesystem::path path = platform::pathFromArgument(*caFile);
        std::error_code error;
        if (std::filesystem::is_directory(path, error) || !std::ifstream(path, std::ios::binary))
            return usageError("cannot read --cacert '" + *caFile + "'");
        limits.caFile = path.string();
    }

    const Source source = sourceFrom(sourceArgument);
    std::string body;
    std::optional<report::Fetch> fetch;
    switch (source.kind) {
        case SourceKind::BuiltIn:
        case SourceKind::Url:
            fetch.emplace();
            fetch->limits = limits;
            body = platform::httpGet(source.name, fetch->limits, &fetch->outcome);
            // What the updater on an older Windows would meet at each https hop.
            if (field == nullptr) fetch->tls12Refused = platform::tls12Refusals(fetch->outcome.hops, limits);
            break;
        case SourceKind::StandardInput:
            if (!readStream(stdin, body)) {
                std::fprintf(stderr, "release-check: cannot read standard input\n");
                return EXIT_USAGE;
            }
            break;
        case SourceKind::File:
            if (!readFile(source.name, body)) {
                std::fprintf(stderr, "release-check: cannot read '%s'\n", report::terminalText(source.name).c_str());
                return EXIT_USAGE;
            }
            break;
    }

    ReleaseInfo info;
    release::ExtractionTrace trace;
    release::extractReleaseInfo(body, info, &trace);

    if (field != nullptr) {
        const Text& bytes = info.*(field->member);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        return release::complete(info) ? EXIT_COMPLETE : EXIT_INCOMPLETE;
    }

    release::DownloadChecks checks = release::downloadAddresses(info);
    if (checkDownloads)
        release::askDownloadServers(checks, std::string(release::CHECK_USER_AGENT_NAME) + "/" TESSMOOR_VERSION, limits);
    const report::Report report = report::makeReport(source, body.size(), std::move(fetch), info, trace, checks);
    const std::string printed = json ? report::renderJson(report) : report::renderText(report);
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    std::fflush(stdout);
    return report.complete() && report.downloadsFine() ? EXIT_COMPLETE : EXIT_INCOMPLETE;
}
