// Conversions between encodings, through GNU libiconv: the same converter, from
// the same sources, in every build, so a page reads the same everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Why a conversion failed, as the converter saw it.
enum class ConversionProblem {
    None,
    UnknownEncoding,     // the converter knows no such pair of encodings
    InvalidSequence,     // the input holds a sequence that is not of its encoding, at offset
    IncompleteSequence,  // the input ends inside a sequence that begins at offset
    NoMapping,           // codePoint, at offset in the input, has no form in the target encoding
};

struct ConversionFailure {
    ConversionProblem problem = ConversionProblem::None;
    std::size_t offset = 0;  // byte offset in the input
    std::string bytes;       // the input from offset on, at most MAX_SHOWN_BYTES of it
    char32_t codePoint = 0;  // for NoMapping

    static constexpr std::size_t MAX_SHOWN_BYTES = 4;
};

struct Conversion {
    std::string bytes;  // the whole converted input, or empty on failure
    ConversionFailure failure;

    bool ok() const { return failure.problem == ConversionProblem::None; }
};

// Converts all of input in one conversion. All or nothing: an invalid or
// incomplete sequence, or a character without a form in toCode, anywhere
// yields no bytes and says which and where. Empty input converts to no bytes.
Conversion convertEncoding(std::string_view input, const char* fromCode, const char* toCode);

// Shorthands for the conversions at the operating-system boundary; empty on failure.
std::string gb18030ToUtf8(std::string_view gb18030);
std::string utf8ToGb18030(std::string_view utf8);

// The converter this build was compiled with and its version, as its own
// header gives them: "GNU libiconv 1.14".
std::string converterVersion();

}  // namespace platform
