// The one converter of every build: what it reports when a conversion fails,
// and every Unicode scalar value to GB18030 and back, the same on each system.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace platform {
namespace {

// ---------------------------------------------------------- failure reports

struct FailureCase {
    const char* name;
    std::string input;
    const char* from;
    const char* to;
    ConversionProblem problem;
    std::size_t offset;
    std::string bytes;
    char32_t codePoint;
};

const FailureCase FAILURE_CASES[] = {
    {"ValidUtf8Converts", "ab\xE4\xB8\xAD", "UTF-8", "GB18030", ConversionProblem::None, 0, "", 0},
    {"EmptyInputConverts", "", "UTF-8", "GB18030", ConversionProblem::None, 0, "", 0},
    // Each escape ends with its piece of the literal ("\xA9" "1"), which the formatter would split over lines.
    // clang-format off
    {"StrayByteIsInvalidUtf8", "abc\xFF" "def", "UTF-8", "GB18030", ConversionProblem::InvalidSequence, 3,
     "\xFF" "def", 0},
    {"LeadByteWithoutContinuation", "ab\xC3\x28", "UTF-8", "GB18030", ConversionProblem::InvalidSequence, 2,
     "\xC3\x28", 0},
    {"EncodedSurrogateIsInvalid", "a\xED\xA0\x80z", "UTF-8", "GB18030", ConversionProblem::InvalidSequence, 1,
     "\xED\xA0\x80z", 0},
    {"FirstOfTwoFaultsCounts", "a\xFF\xC3\x28", "UTF-8", "GB18030", ConversionProblem::InvalidSequence, 1,
     "\xFF\xC3\x28", 0},
    {"EndsInsideUtf8Sequence", "abc\xE4\xB8", "UTF-8", "GB18030", ConversionProblem::IncompleteSequence, 3,
     "\xE4\xB8", 0},
    {"InvalidBeforeIncompleteCounts", "\xFF" "ab\xE4\xB8", "UTF-8", "GB18030", ConversionProblem::InvalidSequence,
     0, "\xFF" "ab\xE4", 0},
    {"InvalidGb18030", "ab\x81\x20", "GB18030", "UTF-8", ConversionProblem::InvalidSequence, 2, "\x81\x20", 0},
    {"EndsInsideGb18030Sequence", "ab\x81\x30\x81", "GB18030", "UTF-16LE", ConversionProblem::IncompleteSequence,
     2, "\x81\x30\x81", 0},
    // clang-format on
    // A target without the character: the converter names it, and does not
    // put U+FFFD or anything else in its place.
    {"NoMappingNamesTheCharacter", "a\xC3\xA9\xE2\x82\xAC!", "UTF-8", "ISO-8859-1", ConversionProblem::NoMapping, 3,
     "\xE2\x82\xAC!", U'\u20AC'},
    {"NoMappingAfterManyCharacters", std::string(5000, 'x') + "\xE4\xB8\xAD", "UTF-8", "ISO-8859-1",
     ConversionProblem::NoMapping, 5000, "\xE4\xB8\xAD", U'\u4E2D'},
    {"UnknownEncoding", "abc", "UTF-8", "NO-SUCH-ENCODING", ConversionProblem::UnknownEncoding, 0, "", 0},
};

class ConversionFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ConversionFailureTest, SaysWhyAndWhere) {
    const FailureCase& c = GetParam();
    const Conversion result = convertEncoding(c.input, c.from, c.to);
    EXPECT_EQ(result.failure.problem, c.problem);
    EXPECT_EQ(result.ok(), c.problem == ConversionProblem::None);
    if (!result.ok()) {
        EXPECT_TRUE(result.bytes.empty()) << "all or nothing";
    }
    EXPECT_EQ(result.failure.offset, c.offset);
    EXPECT_EQ(result.failure.bytes, c.bytes);
    EXPECT_EQ(result.failure.codePoint, c.codePoint);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionFailureTest, testing::ValuesIn(FAILURE_CASES),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Runs of ASCII of every length around the eight bytes scanned at a time,
// between Chinese and other characters, and back.
TEST(MixedText, ConvertsToGb18030AndBack) {
    std::string utf8;
    std::string gb18030;
    for (std::size_t run = 0; run <= 20; ++run) {
        utf8 += std::string(run, 'a') + "\xE4\xB8\xAD\xE6\x96\x87" + std::string(run % 9, '<') + "\xC3\xA9\xE2\x82\xAC";
        gb18030 += std::string(run, 'a') + "\xD6\xD0\xCE\xC4" + std::string(run % 9, '<') + "\xA8\xA6\xA2\xE3";
    }
    utf8 += "\xF0\x9F\x98\x80 end";  // beyond the BMP: four bytes in both
    gb18030 += "\x94\x39\xFC\x36 end";
    EXPECT_EQ(utf8ToGb18030(utf8), gb18030);
    EXPECT_EQ(gb18030ToUtf8(gb18030), utf8);
}

// ------------------------------------------------- every scalar value, both ways

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The one code point a UTF-8 text holds, or 0 when it holds other than one.
char32_t onlyCodePointOfUtf8(const std::string& utf8) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
    switch (utf8.size()) {
        case 1: return b(0) < 0x80 ? b(0) : 0;
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
        default: return 0;
    }
}

// The one code point a UTF-16LE text holds, or 0 when it holds other than one.
char32_t onlyCodePointOfUtf16(const std::string& utf16) {
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                     (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
    };
    if (utf16.size() == 2) return unit(0);
    if (utf16.size() == 4 && unit(0) >= 0xD800 && unit(0) < 0xDC00 && unit(1) >= 0xDC00 && unit(1) < 0xE000)
        return 0x10000 + ((unit(0) - 0xD800) << 10) + (unit(1) - 0xDC00);
    return 0;
}

// FNV-1a, 64 bits: a fingerprint of every GB18030 code, in order, lengths included.
struct Fingerprint {
    std::uint64_t value = 0xCBF29CE484222325u;
    void add(unsigned char byte) {
        value ^= byte;
        value *= 0x100000001B3u;
    }
    void add(const std::string& bytes) {
        add(static_cast<unsigned char>(bytes.size()));
        for (const char c : bytes) add(static_cast<unsigned char>(c));
    }
};

// Where two code points share one GB18030 code: the private-use code points
// that a GB18030-2005 decoder gives for A6D9..A6F3 and for fourteen codes of
// FE51..FEA0 map to those codes, which read back as the characters later
// versions give them. Text holding them converts, and shows as those characters.
const std::map<char32_t, char32_t> SHOWN_AS_ANOTHER = {
    {0xE78D, 0xFE10},  {0xE78E, 0xFE12},  {0xE78F, 0xFE11}, {0xE790, 0xFE13}, {0xE791, 0xFE14},  {0xE792, 0xFE15},
    {0xE793, 0xFE16},  {0xE794, 0xFE17},  {0xE795, 0xFE18}, {0xE796, 0xFE19}, {0xE816, 0x20087}, {0xE817, 0x20089},
    {0xE818, 0x200CC}, {0xE81E, 0x9FB4},  {0xE826, 0x9FB5}, {0xE82B, 0x9FB6}, {0xE82C, 0x9FB7},  {0xE831, 0x215D7},
    {0xE832, 0x9FB8},  {0xE83B, 0x2298F}, {0xE843, 0x9FB9}, {0xE854, 0x9FBA}, {0xE855, 0x241FE}, {0xE864, 0x9FBB},
};

// The same for every build: the Linux programs and the Windows ones must
// produce exactly these bytes for every scalar value.
constexpr std::uint64_t EVERY_SCALAR_VALUE_FINGERPRINT = 0x2D8F083406DF5022u;

TEST(EveryScalarValue, ConvertsToTheSameCodesAndBack) {
    Fingerprint fingerprint;
    std::map<char32_t, char32_t> shownAsAnother;
    std::vector<char32_t> notConverted;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates are no scalar values
        const Conversion code = convertEncoding(utf8Of(c), "UTF-8", "GB18030");
        if (!code.ok()) {
            notConverted.push_back(c);
            continue;
        }
        fingerprint.add(code.bytes);
        // What GTK is given, and what the Win32 W functions are given.
        const char32_t gtk = onlyCodePointOfUtf8(gb18030ToUtf8(code.bytes));
        const char32_t win32 = onlyCodePointOfUtf16(convertEncoding(code.bytes, "GB18030", "UTF-16LE").bytes);
        ASSERT_EQ(gtk, win32) << "U+" << std::hex << static_cast<std::uint32_t>(c);
        if (gtk != c) shownAsAnother[c] = gtk;
    }
    EXPECT_TRUE(notConverted.empty()) << notConverted.size() << " scalar values do not convert, the first U+"
                                      << std::hex << static_cast<std::uint32_t>(notConverted.front());
    EXPECT_EQ(shownAsAnother, SHOWN_AS_ANOTHER);
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%016llX", static_cast<unsigned long long>(fingerprint.value));
    EXPECT_EQ(fingerprint.value, EVERY_SCALAR_VALUE_FINGERPRINT) << "fingerprint " << hex;
}

}  // namespace
}  // namespace platform
