#include "release/download_check.h"

#include <charconv>
#include <string>

#include "platform/ascii.h"

namespace release {
namespace {

std::optional<std::uint64_t> number(std::string_view digits) {
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

// HTML, or any text: what a server sends where it has no file ("not found"
// pages under status 200, a mirror's index page).
bool isPageOrText(std::string_view contentType) {
    const std::string_view type = contentType.substr(0, contentType.find(';'));
    return platform::startsWithIgnoringCase(type, "text/") ||
           platform::equalsIgnoringCase(type, "application/xhtml+xml");
}

bool refusesHead(long status) { return status == 405 || status == 501; }

}  // namespace

std::optional<std::uint64_t> downloadSize(const platform::ProbeAnswer& answer) {
    const std::string_view range = answer.contentRange;
    const std::size_t slash = range.rfind('/');
    if (slash != std::string_view::npos) return number(range.substr(slash + 1));  // "*": unknown
    if (answer.outcome.status == 206) return std::nullopt;  // the length of a part, not of the file
    return number(answer.contentLength);
}

std::vector<DownloadProblem> downloadProblems(const platform::ProbeAnswer& answer,
                                              const std::optional<std::uint64_t>& size) {
    using platform::HttpEnd;
    switch (answer.outcome.end) {
        case HttpEnd::Answered: break;
        case HttpEnd::ConnectTimedOut:
        case HttpEnd::TimedOut: return {DownloadProblem::TimedOut};
        case HttpEnd::RedirectSchemeRefused: return {DownloadProblem::OtherScheme};
        case HttpEnd::TooManyRedirects: return {DownloadProblem::TooManyRedirects};
        // The headers arrived: the answer stands, whatever happened after them.
        case HttpEnd::CutShort:
        case HttpEnd::OverCap:
            if (answer.outcome.status != 0) break;
            return {DownloadProblem::NoAnswer};
        default: return {DownloadProblem::NoAnswer};
    }
    std::vector<DownloadProblem> problems;
    if (answer.outcome.status >= 400) problems.push_back(DownloadProblem::ErrorStatus);
    if (size == std::uint64_t{0}) problems.push_back(DownloadProblem::EmptyFile);
    // A page where a file is expected: under an error status that says it already.
    if (answer.outcome.status < 400 && isPageOrText(answer.contentType)) problems.push_back(DownloadProblem::NotAFile);
    return problems;
}

namespace {

DownloadCheck checkOne(const Text& address, std::string_view userAgent, const platform::HttpLimits& limits) {
    DownloadCheck check;
    check.address = address;
    if (address.empty()) return check;
    check.shellCheck = platform::checkAddress(address);
    if (check.shellCheck.problem != platform::AddressProblem::None) return check;  // the updater would not open it
    check.requested = true;
    const auto started = std::chrono::steady_clock::now();
    check.answer = platform::httpProbe(address, platform::ProbeMethod::Head, userAgent, limits);
    check.size = downloadSize(check.answer);
    const bool answered = check.answer.outcome.end == platform::HttpEnd::Answered;
    if (answered && (refusesHead(check.answer.outcome.status) || (check.answer.outcome.status < 400 && !check.size))) {
        check.method = platform::ProbeMethod::FirstByte;
        check.answer = platform::httpProbe(address, platform::ProbeMethod::FirstByte, userAgent, limits);
        check.size = downloadSize(check.answer);
    }
    check.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    check.problems = downloadProblems(check.answer, check.size);
    return check;
}

}  // namespace

DownloadChecks checkDownloads(const ReleaseInfo& info, std::string_view userAgent,
                              const platform::HttpLimits& limits) {
    DownloadChecks checks;
    checks.download1 = checkOne(info.download1Url, userAgent, limits);
    checks.download2 = checkOne(info.download2Url, userAgent, limits);
    checks.download2LacksVersion = !info.latestVersion.empty() && !info.download2Url.empty() &&
                                   info.download2Url.find(info.latestVersion) == Text::npos;
    return checks;
}

}  // namespace release
