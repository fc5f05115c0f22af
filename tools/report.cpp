#include "tools/report.h"

#include <cstdio>
#include <iterator>

#include "platform/encoding.h"
#include "platform/shell.h"

namespace report {
namespace {

using platform::HttpEnd;
using platform::HttpLimits;
using platform::HttpOutcome;

std::string hexByte(unsigned char byte) {
    const char* digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 15]};
}

// ------------------------------------------------------ the vocabulary
//
// One table per kind of finding: each row holds a value, its stable code and
// the words for it. Both views and release-check(1) take them from here. The
// rows stand in the order of their enum, so a value's row is found by index
// and a missing row fails to compile.

template <typename Value, typename Words>
struct Row {
    Value value;
    std::string_view code;
    Words words;
};

template <typename Value, typename Words, std::size_t N>
constexpr bool inEnumOrder(const Row<Value, Words> (&rows)[N], Value last) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<std::size_t>(rows[i].value) != i) return false;
    return N == static_cast<std::size_t>(last) + 1;
}

template <typename Value, typename Words, std::size_t N>
const Row<Value, Words>& rowOf(const Row<Value, Words> (&rows)[N], Value value) {
    return rows[static_cast<std::size_t>(value)];
}

std::string seconds(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// How a request ended. page: the updater's fetch of its page, whose body the
// updater uses whatever happened; else a download's probe.
struct Ending {
    const HttpOutcome& outcome;
    const HttpLimits& limits;
    bool page;

    std::string status() const { return std::to_string(outcome.status); }
    std::string withDetail(std::string text) const {
        if (!outcome.detail.empty()) text += " (" + outcome.detail + ")";
        return text;
    }
    // After the headers, a page's body is used as far as it arrived.
    std::string asFarAsItArrived() const { return page ? ": the updater uses the body as far as it arrived" : ""; }
};

using EndingWords = std::string (*)(const Ending&);
constexpr Row<HttpEnd, EndingWords> HTTP_ENDS[] = {
    {HttpEnd::Answered, "answered",
     [](const Ending& e) {
         return "answered with status " + e.status() +
                (e.page && e.outcome.status >= 400 ? " (the updater searches the body all the same)" : "");
     }},
    {HttpEnd::CutShort, "cut-short",
     [](const Ending& e) {
         return e.withDetail(e.outcome.status == 0
                                 ? "the connection closed before any answer"
                                 : "answered with status " + e.status() +
                                       ", but the connection closed before the body's end" + e.asFarAsItArrived());
     }},
    {HttpEnd::Unreachable, "unreachable",
     [](const Ending& e) { return e.withDetail("the connection was refused or the host is unreachable"); }},
    {HttpEnd::HostNotFound, "host-not-found",
     [](const Ending& e) { return e.withDetail("the host name does not resolve"); }},
    {HttpEnd::ConnectTimedOut, "connect-timed-out",
     [](const Ending& e) { return e.withDetail("no connection within " + seconds(e.limits.connectTimeout)); }},
    {HttpEnd::TimedOut, "timed-out",
     [](const Ending& e) {
         return e.withDetail(e.outcome.status == 0 ? "timed out: no answer within " + seconds(e.limits.totalTimeout)
                                                   : "answered with status " + e.status() + ", but timed out after " +
                                                         seconds(e.limits.totalTimeout) + e.asFarAsItArrived());
     }},
    {HttpEnd::OverCap, "over-cap",
     [](const Ending& e) {
         return "the body is over " + std::to_string(e.limits.maxBodyBytes >> 20) +
                " MiB, which the updater counts as no body";
     }},
    {HttpEnd::TooManyRedirects, "too-many-redirects",
     [](const Ending& e) {
         return "more than " + std::to_string(e.limits.maxRedirects) + " redirects (the last answered " + e.status() +
                ")";
     }},
    {HttpEnd::RedirectSchemeRefused, "redirect-scheme-refused",
     [](const Ending&) -> std::string {
         return "redirected to an address that is neither http nor https, which the updater does not follow";
     }},
    {HttpEnd::CertificateNotTrusted, "certificate-not-trusted",
     [](const Ending& e) { return e.withDetail("the server's certificate is not trusted"); }},
    {HttpEnd::Failed, "failed", [](const Ending& e) { return e.withDetail("the request failed"); }},
};
static_assert(inEnumOrder(HTTP_ENDS, HttpEnd::Failed));

Said ended(const HttpOutcome& outcome, const HttpLimits& limits, bool page) {
    const auto& row = rowOf(HTTP_ENDS, outcome.end);
    // A download's answer stands once its headers arrived, whatever came after.
    if (!page && platform::headersArrived(outcome) && outcome.end != HttpEnd::OverCap)
        return {std::string(row.code), "answered with status " + std::to_string(outcome.status)};
    return {std::string(row.code), row.words({outcome, limits, page})};
}

constexpr Row<SourceKind, std::string_view> SOURCE_KINDS[] = {
    {SourceKind::BuiltIn, "built-in", "the release page built into the updater"},
    {SourceKind::Url, "address", "an address"},
    {SourceKind::StandardInput, "standard-input", "standard input"},
    {SourceKind::File, "file", "a file"},
};
static_assert(inEnumOrder(SOURCE_KINDS, SourceKind::File));

constexpr Row<platform::ProbeMethod, std::string_view> PROBE_METHODS[] = {
    {platform::ProbeMethod::Head, "HEAD", "HEAD"},
    {platform::ProbeMethod::FirstByte, "GET", "GET of the first byte"},
};
static_assert(inEnumOrder(PROBE_METHODS, platform::ProbeMethod::FirstByte));

// What the system's TLS (Schannel, through WinINet) negotiated for the page.
constexpr Row<platform::TlsProtocol, std::string_view> TLS_PROTOCOLS[] = {
    {platform::TlsProtocol::NotAsked, "", ""},
    {platform::TlsProtocol::CannotTell, "cannot-tell",
     "cannot tell: this system's TLS does not say which protocol it negotiated for the page"},
    {platform::TlsProtocol::Ssl3, "ssl3", "SSL 3.0, as this system's TLS negotiated it for the page"},
    {platform::TlsProtocol::Tls10, "tls1.0", "TLS 1.0, as this system's TLS negotiated it for the page"},
    {platform::TlsProtocol::Tls11, "tls1.1", "TLS 1.1, as this system's TLS negotiated it for the page"},
    {platform::TlsProtocol::Tls12, "tls1.2", "TLS 1.2, as this system's TLS negotiated it for the page"},
    {platform::TlsProtocol::Tls13, "tls1.3",
     "TLS 1.3, as this system's TLS negotiated it for the page (Windows 10 and earlier speak TLS 1.2 at most)"},
};
static_assert(inEnumOrder(TLS_PROTOCOLS, platform::TlsProtocol::Tls13));

// Why pageText is empty: the page trace's problem, with the converter's.
enum class PageFinding { NoBody, ZeroByteFirst, InvalidSequence, IncompleteSequence, NoMapping, UnknownEncoding };

struct PageContext {
    SourceKind source;
    const release::PageTrace& page;
    const HttpOutcome& fetch;

    std::string bytes() const {
        std::string text;
        for (const char c : page.conversion.bytes) {
            if (!text.empty()) text += ' ';  // not `"" + hexByte(...)`: a false -Wrestrict of GCC 12 at -O3
            text += hexByte(static_cast<unsigned char>(c));
        }
        return text;
    }
    std::string at() const { return std::to_string(page.conversion.offset); }
};

using PageWords = std::string (*)(const PageContext&);
constexpr Row<PageFinding, PageWords> PAGE_FINDINGS[] = {
    {PageFinding::NoBody, "no-body",
     [](const PageContext& c) -> std::string {
         if (c.source == SourceKind::File) return "no body: the file is empty";
         if (c.source == SourceKind::StandardInput) return "no body: standard input is empty";
         return c.fetch.end == HttpEnd::Answered ? "no body: the page is empty"
                                                 : "no body: the request failed (see fetch)";
     }},
    {PageFinding::ZeroByteFirst, "zero-byte-first",
     [](const PageContext&) -> std::string {
         return "the body holds a zero byte at byte offset 0, where the updater's page text ends";
     }},
    {PageFinding::InvalidSequence, "invalid-sequence",
     [](const PageContext& c) {
         return std::string("the body is not ") + release::PAGE_ENCODING +
                " throughout: the first bad sequence is at byte offset " + c.at() + " (bytes " + c.bytes() + ")";
     }},
    {PageFinding::IncompleteSequence, "incomplete-sequence",
     [](const PageContext& c) {
         return std::string("the body is not ") + release::PAGE_ENCODING +
                " throughout: it ends inside a sequence at byte offset " + c.at() + " (bytes " + c.bytes() + ")";
     }},
    {PageFinding::NoMapping, "no-mapping",
     [](const PageContext& c) {
         char codePoint[16];
         std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(c.page.conversion.codePoint));
         return std::string("the character ") + codePoint + " at byte offset " + c.at() + " has no " +
                release::TEXT_ENCODING + " form";
     }},
    {PageFinding::UnknownEncoding, "unknown-encoding",
     [](const PageContext&) {
         return std::string("this build cannot convert ") + release::PAGE_ENCODING + " to " + release::TEXT_ENCODING;
     }},
};
static_assert(inEnumOrder(PAGE_FINDINGS, PageFinding::UnknownEncoding));

std::optional<PageFinding> pageFinding(const release::PageTrace& page) {
    using platform::ConversionProblem;
    using release::PageProblem;
    switch (page.problem) {
        case PageProblem::NoBody: return PageFinding::NoBody;
        case PageProblem::ZeroByteFirst: return PageFinding::ZeroByteFirst;
        case PageProblem::NotConverted:
            switch (page.conversion.problem) {
                case ConversionProblem::InvalidSequence: return PageFinding::InvalidSequence;
                case ConversionProblem::IncompleteSequence: return PageFinding::IncompleteSequence;
                case ConversionProblem::NoMapping: return PageFinding::NoMapping;
                case ConversionProblem::UnknownEncoding: return PageFinding::UnknownEncoding;
                case ConversionProblem::None: break;
            }
            break;
        case PageProblem::None: break;
    }
    return std::nullopt;
}

struct LinkContext {
    const release::LinkTrace& link;
    bool lfLineEndsOnly;
    std::string_view marker;
};

using LinkWords = std::string (*)(const LinkContext&);
constexpr Row<release::LinkProblem, LinkWords> LINK_PROBLEMS[] = {
    {release::LinkProblem::None, "", nullptr},
    {release::LinkProblem::NoPageText, "no-page-text",
     [](const LinkContext&) -> std::string { return "the page text is empty"; }},
    {release::LinkProblem::NoMarker, "no-marker",
     [](const LinkContext& c) {
         std::string why = "the page has no " + quoted(c.marker);
         if (c.link.markerInOtherCase)
             why += " (only with other letter case; the marker is case-sensitive)";
         else if (c.link.nameWithoutMarker)
             why += " (it has " + quoted(release::markerName(c.marker)) + ", but not followed by exactly ' = \"')";
         return why;
     }},
    {release::LinkProblem::NoEndMarker, "no-end-marker",
     [](const LinkContext& c) {
         std::string why = "no end marker (double quote, semicolon, CR) after " + quoted(c.marker);
         if (c.lfLineEndsOnly)
             why += "; the page has LF line ends: each assignment must end in a double quote, a semicolon and CR LF";
         else if (c.link.endsInLfAlone)
             why += "; the line of " + std::string(release::markerName(c.marker).substr(4)) +
                    " ends in LF alone, without CR";
         return why;
     }},
    {release::LinkProblem::EmptyValue, "empty-value",
     [](const LinkContext& c) { return "the value after " + quoted(c.marker) + " is empty"; }},
    {release::LinkProblem::SentinelFirst, "sentinel-first",
     [](const LinkContext&) {
         return "the value begins with " + quoted(release::LINK_SENTINEL) + ", where the updater cuts it off";
     }},
};
static_assert(inEnumOrder(LINK_PROBLEMS, release::LinkProblem::SentinelFirst));

std::string prefixNamed() { return "DOWNLOAD_URL_PREFIX " + quoted(release::DOWNLOAD_URL_PREFIX); }
std::string suffixNamed() { return "DOWNLOAD_URL_SUFFIX " + quoted(release::DOWNLOAD_URL_SUFFIX); }

using VersionWords = std::string (*)();
constexpr Row<release::VersionProblem, VersionWords> VERSION_PROBLEMS[] = {
    {release::VersionProblem::None, "", nullptr},
    {release::VersionProblem::NoPageText, "no-page-text", []() -> std::string { return "the page text is empty"; }},
    {release::VersionProblem::NoDownload1, "no-download1", []() -> std::string { return "download 1 is empty"; }},
    {release::VersionProblem::NoPrefix, "no-prefix",
     [] {
         return "download 1 does not contain " + prefixNamed() + " (followed by the version and " + suffixNamed() + ")";
     }},
    {release::VersionProblem::NoSuffix, "no-suffix",
     [] { return "download 1 has no " + suffixNamed() + " after " + prefixNamed(); }},
    {release::VersionProblem::NothingBetween, "nothing-between",
     [] { return "nothing stands between " + prefixNamed() + " and " + suffixNamed() + " in download 1"; }},
};
static_assert(inEnumOrder(VERSION_PROBLEMS, release::VersionProblem::NothingBetween));

using DownloadWords = std::string (*)(const release::DownloadCheck&);
constexpr Row<release::DownloadProblem, DownloadWords> DOWNLOAD_PROBLEMS[] = {
    {release::DownloadProblem::NoAnswer, "no-answer",
     [](const release::DownloadCheck&) -> std::string { return "no answer: users get no file"; }},
    {release::DownloadProblem::TimedOut, "timed-out",
     [](const release::DownloadCheck&) -> std::string { return "no answer in time: users wait and get no file"; }},
    {release::DownloadProblem::ErrorStatus, "error-status",
     [](const release::DownloadCheck& c) {
         return "the server answered with status " + std::to_string(c.answer().outcome.status) + ": users get no file";
     }},
    {release::DownloadProblem::OtherScheme, "other-scheme",
     [](const release::DownloadCheck&) -> std::string {
         return "redirected to an address that is neither http nor https";
     }},
    {release::DownloadProblem::TooManyRedirects, "too-many-redirects",
     [](const release::DownloadCheck&) -> std::string { return "more redirects than the updater's client follows"; }},
    {release::DownloadProblem::EmptyFile, "empty-file",
     [](const release::DownloadCheck&) -> std::string { return "the file is empty (size 0)"; }},
    {release::DownloadProblem::NotAFile, "not-a-file",
     [](const release::DownloadCheck& c) {
         return "the answer is a page or text (" + c.answer().contentType +
                "), not a file: a \"not found\" page under status " + std::to_string(c.answer().outcome.status) + "?";
     }},
};
static_assert(inEnumOrder(DOWNLOAD_PROBLEMS, release::DownloadProblem::NotAFile));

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

// Warnings and notes about one download address, or about the page.
struct Subject {
    std::string label;  // "download 1"
    const release::DownloadCheck* check = nullptr;
    std::string_view marker;
    const ReleaseInfo* info = nullptr;
    std::size_t zeroByte = 0;
    const platform::Tls12Refusal* refusal = nullptr;  // for tls12-refused
};
using SubjectWords = std::string (*)(const Subject&);

enum class WarningKind { RefusedAddress, PlainHttp, RunsOverLineBreak, CutAtSentinel, Tls12Refused };
constexpr Row<WarningKind, SubjectWords> WARNINGS[] = {
    {WarningKind::RefusedAddress, "refused-address",
     [](const Subject& s) {
         return "the updater would not open " + s.label + ": " + whyNotOpenable(s.check->address, s.check->shellCheck);
     }},
    {WarningKind::PlainHttp, "plain-http",
     [](const Subject& s) {
         return s.label +
                " is plain http: anyone on the network path between the users and that server can change the "
                "address users are sent to; an https:// address avoids it";
     }},
    {WarningKind::RunsOverLineBreak, "runs-over-line-break",
     [](const Subject& s) {
         return s.label + " runs over a line break: the line of " + quoted(s.marker) +
                " probably does not end in a double quote, a semicolon and CR LF";
     }},
    {WarningKind::CutAtSentinel, "cut-at-sentinel",
     [](const Subject& s) { return s.label + " is cut at " + quoted(release::LINK_SENTINEL) + " inside its value"; }},
    {WarningKind::Tls12Refused, "tls12-refused",
     [](const Subject& s) {
         const platform::Tls12Refusal& r = *s.refusal;
         return "the https server at " + r.host + " refuses a client that speaks TLS 1.2 at most" +
                (r.detail.empty() ? "" : " (" + r.detail + ")") + ": the updater on Windows 10 and earlier, whose " +
                "WinINet (Schannel) speaks TLS 1.2 at most, would get no page from " + r.address +
                " and show an empty version";
     }},
};
static_assert(inEnumOrder(WARNINGS, WarningKind::Tls12Refused));

enum class NoteKind { ZeroByte, MirrorWithoutVersion, WebPage };
constexpr Row<NoteKind, SubjectWords> NOTES[] = {
    {NoteKind::ZeroByte, "zero-byte",
     [](const Subject& s) {
         return "the body holds a zero byte at byte offset " + std::to_string(s.zeroByte) +
                ", where the updater's page text ends";
     }},
    {NoteKind::MirrorWithoutVersion, "mirror-without-version",
     [](const Subject& s) {
         return s.label + " does not contain the latest version's text " + quoted(s.info->latestVersion) +
                ": the mirror may serve an older file";
     }},
    {NoteKind::WebPage, "web-page",
     [](const Subject& s) {
         return s.label + " answers with a web page, not a file: fine for a landing page, not for a missing file";
     }},
};
static_assert(inEnumOrder(NOTES, NoteKind::WebPage));

// A download that is not requested has no ending of its own; the warning
// refused-address says why.
constexpr std::string_view NOT_ASKED = "not asked: the updater would not open it";

template <typename Value, typename Context>
Said said(const auto& table, Value value, const Context& context) {
    const auto& row = rowOf(table, value);
    return {std::string(row.code), row.words(context)};
}

// ------------------------------------------------------ text from outside

// The length of the well-formed UTF-8 sequence at bytes[i] (RFC 3629: no
// overlong forms, no surrogates, at most U+10FFFF), or 0; cp receives its code point.
std::size_t utf8Sequence(std::string_view bytes, std::size_t i, std::uint32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b0 = byte(i);
    std::size_t n;
    std::uint32_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = byte(i + k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    return n;
}

// Every byte: UTF-8 sequences (when utf8 is set) through keep, everything
// else, and every control character, escaped.
std::string escaped(std::string_view bytes, bool utf8, bool escapeControls) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = utf8 ? utf8Sequence(bytes, i, cp) : (static_cast<unsigned char>(bytes[i]) < 0x80);
        if (n == 0) {
            out += "\\x" + hexByte(static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        if (n == 1) cp = static_cast<unsigned char>(bytes[i]);
        if (escapeControls && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) {
            if (cp == '\r')
                out += "\\r";
            else if (cp == '\n')
                out += "\\n";
            else if (cp == '\t')
                out += "\\t";
            else if (cp <= 0x7F)
                out += "\\x" + hexByte(static_cast<unsigned char>(cp));
            else
                out += "\\u00" + hexByte(static_cast<unsigned char>(cp));
        } else {
            out.append(bytes.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace

std::string terminalText(std::string_view bytes) { return escaped(bytes, true, true); }

std::string utf8Text(std::string_view bytes) { return escaped(bytes, true, false); }

std::string shown(std::string_view gb18030) {
    const platform::Conversion utf8 = platform::convertEncoding(gb18030, release::TEXT_ENCODING, "UTF-8");
    // A text that does not convert (a two-byte character cut in half) shows
    // every byte of 0x80 or more as an escape.
    return utf8.ok() ? terminalText(utf8.bytes) : escaped(gb18030, false, true);
}

std::string quoted(std::string_view gb18030) {
    std::string out = "'";
    out += shown(gb18030);
    out += '\'';
    return out;
}

std::vector<std::string_view> everyCode() {
    std::vector<std::string_view> codes;
    const auto add = [&](const auto& table) {
        for (const auto& row : table)
            if (!row.code.empty()) codes.push_back(row.code);
    };
    add(HTTP_ENDS);
    add(SOURCE_KINDS);
    add(PROBE_METHODS);
    add(TLS_PROTOCOLS);
    add(PAGE_FINDINGS);
    add(LINK_PROBLEMS);
    add(VERSION_PROBLEMS);
    add(DOWNLOAD_PROBLEMS);
    add(WARNINGS);
    add(NOTES);
    return codes;
}

std::string_view sourceCode(SourceKind kind) { return rowOf(SOURCE_KINDS, kind).code; }
std::string_view methodCode(platform::ProbeMethod method) { return rowOf(PROBE_METHODS, method).code; }
std::string_view methodWords(platform::ProbeMethod method) { return rowOf(PROBE_METHODS, method).words; }

const FieldReport& Report::field(Text ReleaseInfo::*member) const {
    std::size_t i = 0;
    while (FIELDS[i].member != member) ++i;  // every member of ReleaseInfo has its entry
    return fields[i];
}

bool Report::complete() const { return release::complete(*info); }

bool Report::downloadsFine() const {
    for (const DownloadReport& download : downloads)
        if (!download.problems.empty()) return false;
    return true;
}

Report makeReport(Source source, std::size_t bodyBytes, std::optional<Fetch> fetch, const ReleaseInfo& info,
                  const release::ExtractionTrace& trace, const release::DownloadChecks& checks) {
    Report report;
    report.source = std::move(source);
    report.bodyBytes = bodyBytes;
    report.fetch = std::move(fetch);
    if (report.fetch) {
        report.fetchEnded = ended(report.fetch->outcome, report.fetch->limits, true);
        if (const platform::TlsProtocol tls = report.fetch->outcome.tls; tls != platform::TlsProtocol::NotAsked) {
            const auto& row = rowOf(TLS_PROTOCOLS, tls);
            report.tls = Said{std::string(row.code), std::string(row.words)};
        }
        // About the page itself: on such a Windows its text, and every field with it, would be empty.
        for (const platform::Tls12Refusal& refusal : report.fetch->tls12Refused) {
            Subject subject;
            subject.refusal = &refusal;
            report.warnings.push_back({"pageText", said<WarningKind>(WARNINGS, WarningKind::Tls12Refused, subject)});
        }
    }
    report.info = &info;

    const release::PageTrace& page = trace.page;
    const HttpOutcome noFetch;
    for (const Field& field : FIELDS) {
        FieldReport entry{&field, &(info.*field.member), std::nullopt};
        if (entry.value->empty()) {
            if (field.member == &ReleaseInfo::pageText) {
                if (const auto finding = pageFinding(page))
                    entry.whyEmpty = said<PageFinding>(
                        PAGE_FINDINGS, *finding,
                        PageContext{report.source.kind, page, report.fetch ? report.fetch->outcome : noFetch});
            } else if (field.member == &ReleaseInfo::latestVersion) {
                if (trace.version != release::VersionProblem::None) {
                    const auto& row = rowOf(VERSION_PROBLEMS, trace.version);
                    entry.whyEmpty = Said{std::string(row.code), row.words()};
                }
            } else if (field.member == &ReleaseInfo::download1Url || field.member == &ReleaseInfo::download2Url) {
                const bool first = field.member == &ReleaseInfo::download1Url;
                const release::LinkTrace& link = first ? trace.link1 : trace.link2;
                if (link.problem != release::LinkProblem::None)
                    entry.whyEmpty = said<release::LinkProblem>(
                        LINK_PROBLEMS, link.problem,
                        LinkContext{link, page.lfLineEndsOnly, first ? release::LINK1_MARKER : release::LINK2_MARKER});
            }
        }
        report.fields.push_back(entry);
    }
    if (page.problem == release::PageProblem::None && page.zeroByte != std::string_view::npos) {
        report.zeroByte = page.zeroByte;
        Subject subject;
        subject.zeroByte = page.zeroByte;
        report.notes.push_back(said<NoteKind>(NOTES, NoteKind::ZeroByte, subject));
    }

    const struct {
        std::string_view field;
        const char* label;
        const release::DownloadCheck& check;
        std::string_view marker;
        const release::LinkTrace& trace;
    } links[] = {{"download1Url", "download 1", checks.download1, release::LINK1_MARKER, trace.link1},
                 {"download2Url", "download 2", checks.download2, release::LINK2_MARKER, trace.link2}};
    for (const auto& link : links) {
        if (link.check.address.empty()) continue;
        const Subject subject{link.label, &link.check, link.marker, &info, 0};
        const auto warn = [&](WarningKind kind) {
            report.warnings.push_back({link.field, said<WarningKind>(WARNINGS, kind, subject)});
        };
        if (link.check.shellCheck.problem != platform::AddressProblem::None) warn(WarningKind::RefusedAddress);
        if (platform::isPlainHttpOffLoopback(link.check.address)) warn(WarningKind::PlainHttp);
        if (link.trace.runsOverLineBreak) warn(WarningKind::RunsOverLineBreak);
        if (link.trace.cutAtSentinel) warn(WarningKind::CutAtSentinel);
    }

    if (checks.asked) {
        report.downloadsChecked = true;
        for (const auto& link : links) {
            const release::DownloadCheck& check = link.check;
            if (check.address.empty()) continue;
            const Subject subject{link.label, &check, link.marker, &info, 0};
            DownloadReport entry{link.field, link.label, check, {}, std::nullopt, {}};
            if (!check.requested) {
                entry.ended = {"", std::string(NOT_ASKED)};
            } else {
                entry.ended = ended(check.answer().outcome, checks.limits, false);
                if (check.firstByte) entry.headEnded = ended(check.head.outcome, checks.limits, false);
            }
            for (const release::DownloadProblem problem : check.problems)
                entry.problems.push_back(said<release::DownloadProblem>(DOWNLOAD_PROBLEMS, problem, check));
            report.downloads.push_back(std::move(entry));
            if (check.webPage) report.notes.push_back(said<NoteKind>(NOTES, NoteKind::WebPage, subject));
        }
        if (checks.download2LacksVersion)
            report.notes.push_back(said<NoteKind>(NOTES, NoteKind::MirrorWithoutVersion,
                                                  Subject{"download 2", &checks.download2, {}, &info, 0}));
    }
    return report;
}

}  // namespace report
