// Whether the two download addresses give users a file: what their servers
// answer when asked the way a browser starts a download, and what in that
// answer would leave a user without the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "platform/shell.h"
#include "release/release_page_reader.h"

namespace release {

// What in a server's answer would leave a user without the file.
enum class DownloadProblem {
    NoAnswer,     // no answer arrived: refused, unreachable, no such host, cut short, untrusted, ...
    TimedOut,     // no answer within the connect or the total limit
    ErrorStatus,  // status 400 or above
    OtherScheme,  // a redirect to a scheme other than http or https
    TooManyRedirects,
    EmptyFile,    // a size of 0
    NotAFile,     // an HTML or text answer where a file is expected (a "not found" page under 200)
};

struct DownloadCheck {
    Text address;               // as the page gives it (GB18030); empty: nothing to check
    platform::AddressCheck shellCheck;  // when refused, the address is not requested at all
    bool requested = false;
    platform::ProbeMethod method = platform::ProbeMethod::Head;  // the request the answer below is of
    platform::ProbeAnswer answer;
    std::optional<std::uint64_t> size;  // Content-Length, or the total of Content-Range
    std::chrono::milliseconds elapsed{0};  // every request for this address
    std::vector<DownloadProblem> problems;
};

struct DownloadChecks {
    DownloadCheck download1;
    DownloadCheck download2;
    // Download 2 does not contain latestVersion's text: the mirror may serve an
    // older file. Not a problem: a note.
    bool download2LacksVersion = false;
};

// The user agent the checks send, so that a download server's logs never count them as users.
inline constexpr std::string_view CHECK_USER_AGENT_NAME = "release-check";

// Asks the server of each non-empty download address that the updater would
// open: HEAD, then, where the server refuses HEAD (405, 501) or answers it
// without a size, a GET of the first byte.
DownloadChecks checkDownloads(const ReleaseInfo& info, std::string_view userAgent,
                              const platform::HttpLimits& limits = {});

// The file's size from an answer's headers: the total of a Content-Range
// ("bytes 0-0/TOTAL"), else the Content-Length of an answer that is not partial.
std::optional<std::uint64_t> downloadSize(const platform::ProbeAnswer& answer);

// What of the answer would leave a user without the file.
std::vector<DownloadProblem> downloadProblems(const platform::ProbeAnswer& answer,
                                              const std::optional<std::uint64_t>& size);

}  // namespace release
