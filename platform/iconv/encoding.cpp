#include "platform/encoding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>  // GNU libiconv's: libiconv_open, iconvctl and its fallbacks

#include "platform/ascii.h"
#include "platform/large_buffer.h"

namespace platform {
namespace {

// The first thing the converter could not convert, as its fallbacks report it.
// A fallback that writes nothing lets the conversion go on past the fault;
// only the first one counts, and the result is then thrown away.
struct Faults {
    ConversionProblem problem = ConversionProblem::None;
    const char* invalidAt = nullptr;  // InvalidSequence: where, in the input
    char32_t codePoint = 0;           // NoMapping

    static void invalidInput(const char* at, std::size_t, void (*)(const unsigned int*, std::size_t, void*), void*,
                             void* data) {
        auto& faults = *static_cast<Faults*>(data);
        if (faults.problem != ConversionProblem::None) return;
        faults.problem = ConversionProblem::InvalidSequence;
        faults.invalidAt = at;
    }

    // Without this, libiconv would write U+FFFD's form for a character that the
    // target lacks, wherever the target has one (GB18030 does): a changed text
    // reported as a success.
    static void noMapping(unsigned int codePoint, void (*)(const char*, std::size_t, void*), void*, void* data) {
        auto& faults = *static_cast<Faults*>(data);
        if (faults.problem != ConversionProblem::None) return;
        faults.problem = ConversionProblem::NoMapping;
        faults.codePoint = codePoint;
    }
};

// Owns one conversion descriptor, its fallbacks reporting to faults.
class Converter {
public:
    Converter(const char* fromCode, const char* toCode, Faults& faults) : cd_(iconv_open(toCode, fromCode)) {
        if (!valid()) return;
        iconv_fallbacks fallbacks{};
        fallbacks.mb_to_uc_fallback = &Faults::invalidInput;
        fallbacks.uc_to_mb_fallback = &Faults::noMapping;
        fallbacks.data = &faults;
        iconvctl(cd_, ICONV_SET_FALLBACKS, &fallbacks);
    }
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

ConversionFailure failureAt(std::string_view input, ConversionProblem problem, std::size_t offset) {
    ConversionFailure failure;
    failure.problem = problem;
    failure.offset = offset;
    failure.bytes = std::string(input.substr(offset, ConversionFailure::MAX_SHOWN_BYTES));
    return failure;
}

// Where the character without a mapping begins: the fallback gives only the
// character. The input is converted again one character at a time (the fewest
// bytes the converter takes, one more at a time), so the step during which
// the fallback reports it begins where that character does. Only a failed
// conversion pays for this.
std::size_t offsetOfFirstUnmapped(std::string_view input, const char* fromCode, const char* toCode) {
    Faults faults;
    Converter converter(fromCode, toCode, faults);
    char out[64];
    std::size_t at = 0;
    for (std::size_t take = 1; at + take <= input.size();) {
        const char* in = input.data() + at;
        std::size_t inLeft = take;
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        if (faults.problem != ConversionProblem::None) return at;
        const auto taken = static_cast<std::size_t>(in - (input.data() + at));
        if (taken == 0) {
            ++take;  // not yet a whole character
        } else {
            at += taken;
            take = 1;
        }
    }
    return at;
}

// From UTF-8 every byte below 0x80 is a whole character, and GB18030 and UTF-8
// write those characters as the same byte: such runs are copied, and only what
// lies between them goes through the converter, a character at a time. A page
// is mostly ASCII markup; this is most of what keeps reading it as quick as
// the C library's own converter.
bool asciiPassesThrough(const char* fromCode, const char* toCode) {
    return equalsIgnoringCase(fromCode, "UTF-8") &&
           (equalsIgnoringCase(toCode, "GB18030") || equalsIgnoringCase(toCode, "UTF-8"));
}

// The first byte at or after `from` that is (ascii) or is not (!ascii) below 0x80.
std::size_t findRunEnd(std::string_view text, std::size_t from, bool ascii) {
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    std::size_t at = from;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        const std::uint64_t high = word & highBits;
        if (ascii ? high != 0 : high != highBits) break;
    }
    while (at < text.size() && (static_cast<unsigned char>(text[at]) < 0x80) == ascii) ++at;
    return at;
}

}  // namespace

Conversion convertEncoding(std::string_view input, const char* fromCode, const char* toCode) {
    Conversion result;
    Faults faults;
    Converter converter(fromCode, toCode, faults);
    if (!converter.valid()) {
        result.failure.problem = ConversionProblem::UnknownEncoding;
        return result;
    }

    // Converted straight into the result, with no second copy of a page of
    // megabytes. Sized for the usual case, an output no longer than the input
    // (ASCII, and Chinese from UTF-8 to GB18030), and grown when it is longer.
    std::string out = largeBuffer(input.size() + 16);
    std::size_t written = 0;
    const auto grow = [&](std::size_t inLeft) { out.resize(out.size() + 2 * inLeft + 16); };

    // Converts input[begin, end) onto the output; false when the converter
    // stopped (the reason is then in faults or result.failure).
    const auto convert = [&](std::size_t begin, std::size_t end) {
        const char* in = input.data() + begin;
        std::size_t inLeft = end - begin;
        for (;;) {
            char* outPtr = out.data() + written;
            std::size_t outLeft = out.size() - written;
            const std::size_t rc = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            written = static_cast<std::size_t>(outPtr - out.data());
            if (rc != static_cast<std::size_t>(-1)) return faults.problem == ConversionProblem::None;
            if (error == E2BIG) {
                grow(inLeft);
                continue;
            }
            // With the fallbacks in place only an input that ends inside a
            // sequence gets here; a sequence cut short by the end of a run of
            // non-ASCII bytes is cut by an ASCII byte: invalid, not incomplete.
            const std::size_t offset = static_cast<std::size_t>(in - input.data());
            if (faults.problem == ConversionProblem::None)
                result.failure =
                    failureAt(input,
                              error == EINVAL && end == input.size() ? ConversionProblem::IncompleteSequence
                                                                     : ConversionProblem::InvalidSequence,
                              offset);
            return false;
        }
    };

    bool converted = true;
    if (asciiPassesThrough(fromCode, toCode)) {
        for (std::size_t at = 0; converted && at < input.size();) {
            const std::size_t asciiEnd = findRunEnd(input, at, true);
            if (out.size() - written < asciiEnd - at) grow(input.size() - at);
            std::memcpy(out.data() + written, input.data() + at, asciiEnd - at);
            written += asciiEnd - at;
            if (asciiEnd == input.size()) break;
            at = findRunEnd(input, asciiEnd, false);
            converted = convert(asciiEnd, at);
        }
    } else {
        converted = convert(0, input.size());
    }
    if (converted) {  // emit any shift state the target needs
        for (;;) {
            char* outPtr = out.data() + written;
            std::size_t outLeft = out.size() - written;
            const std::size_t rc = iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft);
            written = static_cast<std::size_t>(outPtr - out.data());
            if (rc != static_cast<std::size_t>(-1) || errno != E2BIG) break;
            grow(16);
        }
    }

    switch (faults.problem) {
        case ConversionProblem::InvalidSequence:
            result.failure =
                failureAt(input, faults.problem, static_cast<std::size_t>(faults.invalidAt - input.data()));
            break;
        case ConversionProblem::NoMapping:
            result.failure = failureAt(input, faults.problem, offsetOfFirstUnmapped(input, fromCode, toCode));
            result.failure.codePoint = faults.codePoint;
            break;
        default: break;
    }
    if (!result.ok()) return result;  // nothing of the input counts
    out.resize(written);
    result.bytes = std::move(out);
    return result;
}

std::string gb18030ToUtf8(std::string_view gb18030) { return convertEncoding(gb18030, "GB18030", "UTF-8").bytes; }

std::string utf8ToGb18030(std::string_view utf8) { return convertEncoding(utf8, "UTF-8", "GB18030").bytes; }

std::string converterVersion() {
    // (major << 8) + minor, the one place the library states its version.
    constexpr int major = _LIBICONV_VERSION >> 8;
    constexpr int minor = _LIBICONV_VERSION & 0xFF;
    std::string version = "GNU libiconv ";
    version += std::to_string(major);
    version += '.';
    version += std::to_string(minor);
    return version;
}

}  // namespace platform
