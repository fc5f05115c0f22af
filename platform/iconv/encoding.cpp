#include "platform/encoding.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>  // GNU libiconv's: libiconv_open, iconvctl and its fallbacks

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
    const char* in = input.data();
    std::size_t inLeft = input.size();
    for (bool flushing = false;;) {
        char* outPtr = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t rc = flushing ? iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft)
                                        : iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        written = static_cast<std::size_t>(outPtr - out.data());
        if (rc != static_cast<std::size_t>(-1)) {
            if (flushing) break;
            flushing = true;  // emit any shift state the target needs
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() + 2 * inLeft + 16);  // room for the rest at twice its size
            continue;
        }
        // Only an input that ends inside a sequence gets here with the
        // fallbacks in place; an invalid sequence they did not see is still one.
        const std::size_t offset = static_cast<std::size_t>(in - input.data());
        if (faults.problem == ConversionProblem::None)
            result.failure = failureAt(input, error == EINVAL ? ConversionProblem::IncompleteSequence
                                                              : ConversionProblem::InvalidSequence,
                                       offset);
        break;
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

}  // namespace platform
