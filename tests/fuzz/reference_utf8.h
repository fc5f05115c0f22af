// A plain, strict UTF-8 decoder (RFC 3629: no overlong forms, no surrogates,
// at most U+10FFFF) for the fuzz targets' checks, independent of iconv and of
// the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Calls each(code point) for every character; false at the first ill-formed sequence.
template <typename Each>
bool forEachUtf8CodePoint(std::string_view bytes, Each each) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t n;
        std::uint32_t cp;
        if (b0 < 0x80) {
            n = 1;
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 4;
            cp = b0 & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i < n) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        each(cp);
        i += n;
    }
    return true;
}
