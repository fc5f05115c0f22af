#include "tools/report.h"

#include <cstdio>

#include "platform/encoding.h"
#include "platform/shell.h"

namespace report {
namespace {

std::string hexByte(unsigned char byte) {
    const char* digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 15]};
}

// UTF-8 for the terminal, with control bytes made visible: a stray CR or tab
// in an address is exactly what a maintainer needs to see.
}  // namespace

std::string shown(std::string_view gb18030) {
    const platform::Conversion utf8 = platform::convertEncoding(gb18030, release::TEXT_ENCODING, "UTF-8");
    std::string out;
    for (const char c : utf8.ok() ? std::string_view(utf8.bytes) : gb18030) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F || (!utf8.ok() && byte >= 0x80))
            out += "\\x" + hexByte(byte);
        else
            out += c;
    }
    return out;
}

std::string quoted(std::string_view gb18030) {
    std::string out = "'";
    out += shown(gb18030);
    out += '\'';
    return out;
}

namespace {

std::string seconds(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string withDetail(std::string text, const platform::HttpOutcome& outcome) {
    if (!outcome.detail.empty()) text += " (" + outcome.detail + ")";
    return text;
}

// What httpGet says happened, in words; limits are the ones it was given.
std::string fetchReport(const platform::HttpOutcome& outcome, const platform::HttpLimits& limits) {
    using platform::HttpEnd;
    const std::string status = std::to_string(outcome.status);
    switch (outcome.end) {
        case HttpEnd::Answered:
            return "answered with status " + status +
                   (outcome.status >= 400 ? " (the updater searches the body all the same)" : "");
        case HttpEnd::CutShort:
            return withDetail(outcome.status == 0 ? "the connection closed before any answer"
                                                  : "answered with status " + status +
                                                        ", but the connection closed before the body's end: the "
                                                        "updater uses the body as far as it arrived",
                              outcome);
        case HttpEnd::Unreachable:
            return withDetail("the connection was refused or the host is unreachable", outcome);
        case HttpEnd::HostNotFound: return withDetail("the host name does not resolve", outcome);
        case HttpEnd::ConnectTimedOut:
            return withDetail("no connection within " + seconds(limits.connectTimeout), outcome);
        case HttpEnd::TimedOut:
            return withDetail(outcome.status == 0 ? "timed out: no answer within " + seconds(limits.totalTimeout)
                                                  : "answered with status " + status + ", but timed out after " +
                                                        seconds(limits.totalTimeout) +
                                                        ": the updater uses the body as far as it arrived",
                              outcome);
        case HttpEnd::OverCap:
            return "the body is over " + std::to_string(limits.maxBodyBytes >> 20) +
                   " MiB, which the updater counts as no body";
        case HttpEnd::TooManyRedirects:
            return "more than " + std::to_string(limits.maxRedirects) + " redirects (the last answered " + status + ")";
        case HttpEnd::RedirectSchemeRefused:
            return "redirected to an address that is neither http nor https, which the updater does not follow";
        case HttpEnd::CertificateNotTrusted: return withDetail("the server's certificate is not trusted", outcome);
        case HttpEnd::Failed: break;
    }
    return withDetail("the request failed", outcome);
}

// Why the converter refused the body, as it reported it.
std::string whyNotConverted(const platform::ConversionFailure& failure) {
    using platform::ConversionProblem;
    std::string bytes;
    for (const char c : failure.bytes) {
        if (!bytes.empty()) bytes += ' ';  // not `"" + hexByte(...)`: a false -Wrestrict of GCC 12 at -O3
        bytes += hexByte(static_cast<unsigned char>(c));
    }
    const std::string at = std::to_string(failure.offset);
    switch (failure.problem) {
        case ConversionProblem::InvalidSequence:
            return std::string("the body is not ") + release::PAGE_ENCODING +
                   " throughout: the first bad sequence is at byte offset " + at + " (bytes " + bytes + ")";
        case ConversionProblem::IncompleteSequence:
            return std::string("the body is not ") + release::PAGE_ENCODING +
                   " throughout: it ends inside a sequence at byte offset " + at + " (bytes " + bytes + ")";
        case ConversionProblem::NoMapping: {
            char codePoint[16];
            std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(failure.codePoint));
            return std::string("the character ") + codePoint + " at byte offset " + at + " has no " +
                   release::TEXT_ENCODING + " form";
        }
        case ConversionProblem::UnknownEncoding:
            return std::string("this build cannot convert ") + release::PAGE_ENCODING + " to " +
                   release::TEXT_ENCODING;
        case ConversionProblem::None: break;
    }
    return "";
}

std::string whyPageEmpty(const Source& source, const release::PageTrace& page, const platform::HttpOutcome& fetch) {
    using release::PageProblem;
    switch (page.problem) {
        case PageProblem::NoBody:
            if (source.kind == SourceKind::File) return "no body: the file is empty";
            if (source.kind == SourceKind::StandardInput) return "no body: standard input is empty";
            return fetch.end == platform::HttpEnd::Answered ? "no body: the page is empty"
                                                            : "no body: the request failed (see fetch)";
        case PageProblem::NotConverted: return whyNotConverted(page.conversion);
        case PageProblem::ZeroByteFirst:
            return "the body holds a zero byte at byte offset 0, where the updater's page text ends";
        case PageProblem::None: break;
    }
    return "";
}

std::string whyLinkEmpty(const release::LinkTrace& link, bool lfLineEndsOnly, std::string_view marker) {
    using release::LinkProblem;
    switch (link.problem) {
        case LinkProblem::NoPageText: return "the page text is empty";
        case LinkProblem::NoMarker: {
            std::string why = "the page has no " + quoted(marker);
            if (link.markerInOtherCase)
                why += " (only with other letter case; the marker is case-sensitive)";
            else if (link.nameWithoutMarker)
                why += " (it has " + quoted(release::markerName(marker)) + ", but not followed by exactly ' = \"')";
            return why;
        }
        case LinkProblem::NoEndMarker: {
            std::string why = "no end marker (double quote, semicolon, CR) after " + quoted(marker);
            if (lfLineEndsOnly)
                why += "; the page has LF line ends: each assignment must end in a double quote, a semicolon and CR LF";
            else if (link.endsInLfAlone)
                why += "; the line of " + std::string(release::markerName(marker).substr(4)) +
                       " ends in LF alone, without CR";
            return why;
        }
        case LinkProblem::EmptyValue: return "the value after " + quoted(marker) + " is empty";
        case LinkProblem::SentinelFirst:
            return "the value begins with " + quoted(release::LINK_SENTINEL) + ", where the updater cuts it off";
        case LinkProblem::None: break;
    }
    return "";
}

std::string whyVersionEmpty(release::VersionProblem problem) {
    using release::VersionProblem;
    const std::string prefix = "DOWNLOAD_URL_PREFIX " + quoted(release::DOWNLOAD_URL_PREFIX);
    const std::string suffix = "DOWNLOAD_URL_SUFFIX " + quoted(release::DOWNLOAD_URL_SUFFIX);
    switch (problem) {
        case VersionProblem::NoPageText: return "the page text is empty";
        case VersionProblem::NoDownload1: return "download 1 is empty";
        case VersionProblem::NoPrefix:
            return "download 1 does not contain " + prefix + " (followed by the version and " + suffix + ")";
        case VersionProblem::NoSuffix: return "download 1 has no " + suffix + " after " + prefix;
        case VersionProblem::NothingBetween:
            return "nothing stands between " + prefix + " and " + suffix + " in download 1";
        case VersionProblem::None: break;
    }
    return "";
}

// Why the updater's shell check refuses an address, as platform::checkAddress reports it.
std::string whyNotOpenable(std::string_view address, const platform::AddressCheck& check) {
    using platform::AddressProblem;
    const std::string at = " at byte offset " + std::to_string(check.offset);
    const std::string byte =
        check.offset < address.size() ? " (0x" + hexByte(static_cast<unsigned char>(address[check.offset])) + ")" : "";
    switch (check.problem) {
        case AddressProblem::NotWebScheme: return "it does not begin with http:// or https://";
        case AddressProblem::NothingAfterScheme: return "nothing follows the scheme";
        case AddressProblem::Space: return "it holds a space" + byte + at;
        case AddressProblem::ControlByte: return "it holds a control byte" + byte + at;
        case AddressProblem::DoubleQuote: return "it holds a double quote" + byte + at;
        case AddressProblem::TooLong:
            return "it is longer than " + std::to_string(platform::MAX_ADDRESS_UNITS) +
                   " characters (UTF-16 units), the most that Windows takes; the character" + at + " is one too many";
        case AddressProblem::None: break;
    }
    return "";
}

std::string pageCode(const release::PageTrace& page) {
    using platform::ConversionProblem;
    using release::PageProblem;
    switch (page.problem) {
        case PageProblem::NoBody: return "no-body";
        case PageProblem::ZeroByteFirst: return "zero-byte-first";
        case PageProblem::NotConverted:
            switch (page.conversion.problem) {
                case ConversionProblem::InvalidSequence: return "invalid-sequence";
                case ConversionProblem::IncompleteSequence: return "incomplete-sequence";
                case ConversionProblem::NoMapping: return "no-mapping";
                case ConversionProblem::UnknownEncoding: return "unknown-encoding";
                case ConversionProblem::None: break;
            }
            break;
        case PageProblem::None: break;
    }
    return "";
}

std::string linkCode(release::LinkProblem problem) {
    using release::LinkProblem;
    switch (problem) {
        case LinkProblem::NoPageText: return "no-page-text";
        case LinkProblem::NoMarker: return "no-marker";
        case LinkProblem::NoEndMarker: return "no-end-marker";
        case LinkProblem::EmptyValue: return "empty-value";
        case LinkProblem::SentinelFirst: return "sentinel-first";
        case LinkProblem::None: break;
    }
    return "";
}

std::string versionCode(release::VersionProblem problem) {
    using release::VersionProblem;
    switch (problem) {
        case VersionProblem::NoPageText: return "no-page-text";
        case VersionProblem::NoDownload1: return "no-download1";
        case VersionProblem::NoPrefix: return "no-prefix";
        case VersionProblem::NoSuffix: return "no-suffix";
        case VersionProblem::NothingBetween: return "nothing-between";
        case VersionProblem::None: break;
    }
    return "";
}

// How a download's request ended: the page fetch's words, less what the
// updater does with a page's body.
std::string downloadEnded(const platform::HttpOutcome& outcome) {
    if (outcome.status != 0 &&
        (outcome.end == platform::HttpEnd::Answered || outcome.end == platform::HttpEnd::CutShort))
        return "answered with status " + std::to_string(outcome.status);
    return fetchReport(outcome, {});
}

Said downloadProblem(release::DownloadProblem problem, const release::DownloadCheck& check) {
    using release::DownloadProblem;
    const std::string status = std::to_string(check.answer.outcome.status);
    switch (problem) {
        case DownloadProblem::NoAnswer: return {"no-answer", "no answer: users get no file"};
        case DownloadProblem::TimedOut: return {"timed-out", "no answer in time: users wait and get no file"};
        case DownloadProblem::ErrorStatus:
            return {"error-status", "the server answered with status " + status + ": users get no file"};
        case DownloadProblem::OtherScheme:
            return {"other-scheme", "redirected to an address that is neither http nor https"};
        case DownloadProblem::TooManyRedirects:
            return {"too-many-redirects", "more redirects than the updater's client follows"};
        case DownloadProblem::EmptyFile: return {"empty-file", "the file is empty (size 0)"};
        case DownloadProblem::NotAFile:
            return {"not-a-file", "the answer is a page or text (" + check.answer.contentType +
                                      "), not a file: a \"not found\" page under status " + status + "?"};
    }
    return {"", ""};
}

}  // namespace

const FieldReport& Report::field(std::string_view name) const {
    for (const FieldReport& entry : fields)
        if (entry.name == name) return entry;
    return fields.front();  // every name asked for is one of FIELDS
}

bool complete(const ReleaseInfo& info) {
    return !info.download1Url.empty() && !info.latestVersion.empty() && !info.download2Url.empty();
}

bool Report::complete() const { return report::complete(*info); }

bool Report::downloadsFine() const {
    for (const DownloadReport& download : downloads)
        if (!download.problems.empty()) return false;
    return true;
}

Report makeReport(Source source, std::size_t bodyBytes, std::optional<Fetch> fetch, const ReleaseInfo& info,
                  const release::ExtractionTrace& trace, std::optional<release::DownloadChecks> checks) {
    Report report;
    report.source = std::move(source);
    report.bodyBytes = bodyBytes;
    report.fetch = std::move(fetch);
    if (report.fetch) report.fetchEnded = fetchReport(report.fetch->outcome, report.fetch->limits);
    report.info = &info;

    const release::PageTrace& page = trace.page;
    if (page.problem == release::PageProblem::None && page.zeroByte != std::string_view::npos)
        report.zeroByte = page.zeroByte;
    for (const Field& field : FIELDS) {
        FieldReport entry{field.name, &(info.*field.member), std::nullopt};
        if (entry.value->empty()) {
            if (field.member == &ReleaseInfo::pageText)
                entry.whyEmpty = Said{pageCode(page), whyPageEmpty(report.source, page,
                                                                   report.fetch ? report.fetch->outcome
                                                                                : platform::HttpOutcome{})};
            else if (field.member == &ReleaseInfo::latestVersion)
                entry.whyEmpty = Said{versionCode(trace.version), whyVersionEmpty(trace.version)};
            else if (field.member == &ReleaseInfo::download1Url)
                entry.whyEmpty = Said{linkCode(trace.link1.problem),
                                      whyLinkEmpty(trace.link1, page.lfLineEndsOnly, release::LINK1_MARKER)};
            else if (field.member == &ReleaseInfo::download2Url)
                entry.whyEmpty = Said{linkCode(trace.link2.problem),
                                      whyLinkEmpty(trace.link2, page.lfLineEndsOnly, release::LINK2_MARKER)};
        }
        report.fields.push_back(entry);
    }

    const struct {
        std::string_view field;
        const char* label;
        const Text& url;
        std::string_view marker;
        const release::LinkTrace& trace;
    } links[] = {{"download1Url", "download 1", info.download1Url, release::LINK1_MARKER, trace.link1},
                 {"download2Url", "download 2", info.download2Url, release::LINK2_MARKER, trace.link2}};
    for (const auto& link : links) {
        if (link.url.empty()) continue;
        const std::string label = link.label;
        const platform::AddressCheck check = platform::checkAddress(link.url);
        if (check.problem != platform::AddressProblem::None)
            report.warnings.push_back({link.field, {"refused-address", "the updater would not open " + label +
                                                                           ": " + whyNotOpenable(link.url, check)}});
        if (platform::isPlainHttpOffLoopback(link.url))
            report.warnings.push_back(
                {link.field,
                 {"plain-http", label + " is plain http: anyone on the network path between the users and that "
                                        "server can change the address users are sent to; an https:// address "
                                        "avoids it"}});
        if (link.trace.runsOverLineBreak)
            report.warnings.push_back(
                {link.field,
                 {"runs-over-line-break", label + " runs over a line break: the line of " + quoted(link.marker) +
                                              " probably does not end in a double quote, a semicolon and CR LF"}});
        if (link.trace.cutAtSentinel)
            report.warnings.push_back(
                {link.field, {"cut-at-sentinel", label + " is cut at " + quoted(release::LINK_SENTINEL) +
                                                     " inside its value"}});
    }

    if (checks) {
        report.downloadsChecked = true;
        const struct {
            std::string_view field;
            std::string_view label;
            const release::DownloadCheck& check;
        } downloads[] = {{"download1Url", "download 1", checks->download1},
                         {"download2Url", "download 2", checks->download2}};
        for (const auto& download : downloads) {
            if (download.check.address.empty()) continue;
            DownloadReport entry{download.field, download.label, download.check, "", {}};
            if (download.check.requested) entry.ended = downloadEnded(download.check.answer.outcome);
            for (const release::DownloadProblem problem : download.check.problems)
                entry.problems.push_back(downloadProblem(problem, download.check));
            report.downloads.push_back(std::move(entry));
        }
        if (checks->download2LacksVersion)
            report.notes.push_back({"mirror-without-version",
                                    "download 2 does not contain the latest version's text " +
                                        quoted(info.latestVersion) + ": the mirror may serve an older file"});
    }
    return report;
}

}  // namespace report
