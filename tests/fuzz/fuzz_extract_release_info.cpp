// Fuzzes release::extractReleaseInfo with arbitrary response bodies: no crash,
// no read outside a buffer (AddressSanitizer), and every field exactly what
// the release reader derives, re-derived here with the plain reference operations,
// plus the slices the rules allow: link1Raw ends with the sentinel,
// download1Url is a slice of pageText, latestVersion a slice of download1Url.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/encoding.h"
#include "release/release_page_reader.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference_text_ops.h"
#include "tests/fuzz/reference_utf8.h"

namespace {

struct Utf8Scan {
    bool valid = true;        // well-formed UTF-8 (RFC 3629: no overlongs, no surrogates, at most U+10FFFF)
    bool sharesCode = false;  // holds a code point whose GB18030 code reads back as another one
};

// The private-use code points that a GB18030-2005 decoder gives for A6D9..A6F3
// and fourteen codes of FE51..FEA0: they convert to those codes, which read
// back as the characters later versions give them (encoding_test's table).
bool sharesCode(std::uint32_t cp) {
    if (cp >= 0xE78D && cp <= 0xE796) return true;
    for (const std::uint32_t c : {0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B, 0xE82C, 0xE831, 0xE832, 0xE83B,
                                  0xE843, 0xE854, 0xE855, 0xE864})
        if (cp == c) return true;
    return false;
}

Utf8Scan scanUtf8(std::string_view bytes) {
    Utf8Scan scan;
    scan.valid = forEachUtf8CodePoint(bytes, [&](std::uint32_t cp) { scan.sharesCode |= sharesCode(cp); });
    return scan;
}

bool isAscii(std::string_view bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void checkPageText(std::string_view body, const std::string& pageText) {
    FUZZ_CHECK(pageText.find('\0') == std::string::npos);
    const Utf8Scan scan = scanUtf8(body);
    if (!scan.valid) {
        FUZZ_CHECK(pageText.empty());  // all or nothing: no partial text
        return;
    }
    const std::string upToZero = reference::bytesToText(body);
    if (isAscii(body)) FUZZ_CHECK(pageText == upToZero);  // GB18030 keeps ASCII as it is
    // GB18030 has a form for every scalar value: every UTF-8 body converts.
    FUZZ_CHECK(pageText.empty() == upToZero.empty());
    // Converting back gives the body up to its first zero byte: nothing lost,
    // nothing added, but for the code points that share a code with another.
    if (!scan.sharesCode) FUZZ_CHECK(platform::gb18030ToUtf8(pageText) == upToZero);
}

void checkLink(const std::string& pageText, std::string_view marker, const std::string& raw, const std::string& url) {
    using namespace release;
    // The marker slice and textBetween of the reader, with the reference operations.
    const reference::Position a = reference::findText(pageText, marker, 0, false);
    const reference::Position c = reference::findText(pageText, LINK_END_MARKER, a, false);
    FUZZ_CHECK(raw == reference::midText(pageText, a, c - a) + std::string(LINK_SENTINEL));
    FUZZ_CHECK(url == reference::textBetween(raw, marker, LINK_SENTINEL, 0, false));

    FUZZ_CHECK(endsWith(raw, LINK_SENTINEL));
    const std::string_view slice = std::string_view(raw).substr(0, raw.size() - LINK_SENTINEL.size());
    // The slice starts with the marker, except for an empty value: then the end
    // marker begins at the marker's closing quote and the slice lacks that quote.
    FUZZ_CHECK(slice.empty() || slice.substr(0, marker.size()) == marker ||
               slice == marker.substr(0, marker.size() - 1));
    FUZZ_CHECK(contains(pageText, slice));
    // The slice stops at the first end marker at a unit start after the marker.
    FUZZ_CHECK(release::findText(slice, LINK_END_MARKER, 0, false) == -1);
    if (!url.empty()) {
        FUZZ_CHECK(contains(pageText, url));
        FUZZ_CHECK(contains(pageText, std::string(marker) + url));
        FUZZ_CHECK(raw.compare(0, marker.size() + url.size(), std::string(marker) + url) == 0);
        FUZZ_CHECK(release::findText(url, LINK_SENTINEL, 0, false) == -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace release;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    ReleaseInfo info;
    extractReleaseInfo(body, info);

    checkPageText(body, info.pageText);
    checkLink(info.pageText, LINK1_MARKER, info.link1Raw, info.download1Url);
    checkLink(info.pageText, LINK2_MARKER, info.link2Raw, info.download2Url);

    FUZZ_CHECK(info.latestVersion ==
               reference::textBetween(info.download1Url, DOWNLOAD_URL_PREFIX, DOWNLOAD_URL_SUFFIX, 0, false));
    if (!info.latestVersion.empty()) {
        FUZZ_CHECK(contains(info.download1Url, info.latestVersion));
        FUZZ_CHECK(contains(info.download1Url,
                            std::string(DOWNLOAD_URL_PREFIX) + info.latestVersion + std::string(DOWNLOAD_URL_SUFFIX)));
    }
    if (info.pageText.empty()) {
        FUZZ_CHECK(info.link1Raw == LINK_SENTINEL && info.link2Raw == LINK_SENTINEL);
        FUZZ_CHECK(info.download1Url.empty() && info.latestVersion.empty() && info.download2Url.empty());
    }
    return 0;
}
