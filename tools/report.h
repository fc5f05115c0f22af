// release-check's report: what the release reader, the HTTP backend, the
// encoding layer and the shell check said about a page, put in words once.
// The text report and the JSON report are two views of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "release/download_check.h"
#include "release/release_page_reader.h"

namespace report {

using release::ReleaseInfo;
using release::Text;

enum class SourceKind { BuiltIn, Url, StandardInput, File };

struct Source {
    SourceKind kind = SourceKind::BuiltIn;
    std::string name;  // address or file name
};

struct Fetch {
    platform::HttpLimits limits;
    platform::HttpOutcome outcome;
    std::vector<platform::Tls12Refusal> tls12Refused;  // the page's https hops that refuse TLS 1.2
};

// A finding: a stable code for programs, and words for people. The words may
// quote text from outside; each view shows them through its own escaping.
struct Said {
    std::string code;
    std::string words;
};

// The six fields, in the order the reader derives them.
struct Field {
    std::string_view name;
    Text ReleaseInfo::*member;
};
inline constexpr Field FIELDS[] = {
    {"pageText", &ReleaseInfo::pageText},           {"link1Raw", &ReleaseInfo::link1Raw},
    {"link2Raw", &ReleaseInfo::link2Raw},           {"download1Url", &ReleaseInfo::download1Url},
    {"latestVersion", &ReleaseInfo::latestVersion}, {"download2Url", &ReleaseInfo::download2Url},
};

struct FieldReport {
    const Field* field;
    const Text* value;
    std::optional<Said> whyEmpty;  // for an empty field
};

struct Warning {
    std::string_view field;  // the download address it is about; pageText for the page itself
    Said said;
};

struct DownloadReport {
    std::string_view field;  // download1Url or download2Url
    std::string_view label;  // "download 1"
    release::DownloadCheck check;
    Said ended;                     // how the deciding request ended (or that none was made)
    std::optional<Said> headEnded;  // how the HEAD ended, when a GET followed it
    std::vector<Said> problems;
};

struct Report {
    Source source;
    std::size_t bodyBytes = 0;
    std::optional<Fetch> fetch;
    std::optional<Said> fetchEnded;  // how the page fetch ended
    std::optional<Said> tls;         // the TLS protocol the page came over, where the backend says
    const ReleaseInfo* info = nullptr;
    std::vector<FieldReport> fields;      // all six, in the order of FIELDS
    std::optional<std::size_t> zeroByte;  // where a zero byte ends the page text, when the text is not empty
    std::vector<Warning> warnings;
    bool downloadsChecked = false;  // --check-downloads
    std::vector<DownloadReport> downloads;
    std::vector<Said> notes;

    const FieldReport& field(Text ReleaseInfo::*member) const;
    // download1Url, latestVersion and download2Url are all there.
    bool complete() const;
    // No download check found a problem.
    bool downloadsFine() const;
};

// Builds the report of one page; info must outlive it. downloads holds the
// shell's verdict on each address, and the servers' answers when they were asked.
Report makeReport(Source source, std::size_t bodyBytes, std::optional<Fetch> fetch, const ReleaseInfo& info,
                  const release::ExtractionTrace& trace, const release::DownloadChecks& downloads);

// The code of each kind of finding and each value the JSON report names,
// from the one table of each: what release-check(1) documents.
std::vector<std::string_view> everyCode();
std::string_view sourceCode(SourceKind kind);
std::string_view methodCode(platform::ProbeMethod method);   // HEAD or GET
std::string_view methodWords(platform::ProbeMethod method);  // HEAD, GET of the first byte

// Bytes from outside (a page value in UTF-8, a header, an address after
// redirects, a backend's words) as text for a terminal: UTF-8 stays, control
// characters (C0, DEL, C1) and bytes that are not UTF-8 become escapes
// (\r, \n, \t, \xHH, \u0080..\u009F), so nothing a server sends can drive
// the terminal.
std::string terminalText(std::string_view bytes);
// The same bytes as valid UTF-8 for the JSON report: UTF-8 stays as it is,
// each byte that is not part of it becomes the four characters \xHH, as in
// the text report.
std::string utf8Text(std::string_view bytes);
// A GB18030 text (a page value) for a terminal: converted to UTF-8, then as terminalText.
std::string shown(std::string_view gb18030);
std::string quoted(std::string_view gb18030);

std::string renderText(const Report& report);
std::string renderJson(const Report& report);

}  // namespace report
