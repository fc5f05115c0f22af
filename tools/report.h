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
};

// A reason or a warning: a stable code for programs, and words for people.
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
    {"pageText", &ReleaseInfo::pageText},         {"link1Raw", &ReleaseInfo::link1Raw},
    {"link2Raw", &ReleaseInfo::link2Raw},         {"download1Url", &ReleaseInfo::download1Url},
    {"latestVersion", &ReleaseInfo::latestVersion}, {"download2Url", &ReleaseInfo::download2Url},
};

struct FieldReport {
    std::string_view name;
    const Text* value;
    std::optional<Said> whyEmpty;  // for an empty field
};

struct Warning {
    std::string_view field;  // the download address it is about
    Said said;
};

struct DownloadReport {
    std::string_view field;  // download1Url or download2Url
    std::string_view label;  // "download 1"
    release::DownloadCheck check;
    std::string ended;  // how the request ended, in the page fetch's words (empty when not requested)
    std::vector<Said> problems;
};

struct Report {
    Source source;
    std::size_t bodyBytes = 0;
    std::optional<Fetch> fetch;
    std::string fetchEnded;  // how the page fetch ended, in words
    const ReleaseInfo* info = nullptr;
    std::vector<FieldReport> fields;  // all six
    std::optional<std::size_t> zeroByte;  // where a zero byte ends the page text, when the text is not empty
    std::vector<Warning> warnings;
    bool downloadsChecked = false;  // --check-downloads
    std::vector<DownloadReport> downloads;
    std::vector<Said> notes;

    const FieldReport& field(std::string_view name) const;
    // download1Url, latestVersion and download2Url are all there.
    bool complete() const;
    // No download check found a problem.
    bool downloadsFine() const;
};

// download1Url, latestVersion and download2Url are all there: what the updater
// needs from a page.
bool complete(const ReleaseInfo& info);

// Builds the report of one page; info must outlive it.
Report makeReport(Source source, std::size_t bodyBytes, std::optional<Fetch> fetch, const ReleaseInfo& info,
                  const release::ExtractionTrace& trace, std::optional<release::DownloadChecks> downloads);

// A GB18030 text in UTF-8 for a terminal, with control bytes made visible.
std::string shown(std::string_view gb18030);
std::string quoted(std::string_view gb18030);

void printText(const Report& report);
void printJson(const Report& report);

}  // namespace report
