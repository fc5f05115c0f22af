// The JSON the C++ test tools print for the Python harness (x11probe, the GTK
// inspection module, the Wine test driver): one small writer, so that every
// tool escapes text the same way. Header-only: the tools build for Linux and,
// the Wine driver, for Windows.
//
//   JsonWriter json;
//   json.beginObject().key("title").value(title).key("rect").beginArray();
//   for (long v : rect) json.value(v);
//   json.endArray().endObject();
//   std::puts(json.text().c_str());
//
// Text is UTF-8 (written as it is, but for the quote, the backslash and C0
// controls, which become \u escapes) or UTF-16 (std::wstring on Windows:
// every unit outside printable ASCII becomes a \u escape, so the output is
// ASCII and no code page stands between the tool and the test).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class JsonWriter {
public:
    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }

    JsonWriter& key(std::string_view name) {
        separate();
        appendUtf8(name);
        out_ += ": ";
        afterKey_ = true;
        return *this;
    }

    JsonWriter& value(std::string_view utf8) {
        separate();
        appendUtf8(utf8);
        return *this;
    }
    // A C string is text (nullptr: null), never a boolean.
    JsonWriter& value(const char* utf8) { return utf8 ? value(std::string_view(utf8)) : null(); }
    JsonWriter& value(std::wstring_view utf16) {
        separate();
        out_ += '"';
        for (const wchar_t unit : utf16) appendUnit(static_cast<unsigned>(unit), unit >= 0x20 && unit < 0x7F);
        out_ += '"';
        return *this;
    }
    JsonWriter& value(bool flag) {
        separate();
        out_ += flag ? "true" : "false";
        return *this;
    }
    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    JsonWriter& value(Integer number) {
        separate();
        out_ += std::to_string(number);
        return *this;
    }
    JsonWriter& value(double number) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.17g", number);
        separate();
        out_ += digits;
        return *this;
    }
    JsonWriter& null() {
        separate();
        out_ += "null";
        return *this;
    }

    const std::string& text() const { return out_; }

private:
    JsonWriter& open(char bracket) {
        separate();
        out_ += bracket;
        empty_.push_back(true);
        return *this;
    }
    JsonWriter& close(char bracket) {
        out_ += bracket;
        empty_.pop_back();
        return *this;
    }
    // A comma before every item but a container's first, and none after a key.
    void separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (empty_.empty()) return;
        if (!empty_.back()) out_ += ", ";
        empty_.back() = false;
    }
    void appendUtf8(std::string_view text) {
        out_ += '"';
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            appendUnit(byte, byte >= 0x20);
        }
        out_ += '"';
    }
    void appendUnit(unsigned unit, bool asItIs) {
        if (unit == '"' || unit == '\\') {
            out_ += '\\';
            out_ += static_cast<char>(unit);
        } else if (asItIs) {
            out_ += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unit & 0xFFFFu);
            out_ += escape;
        }
    }

    std::string out_;
    std::vector<bool> empty_;  // per open container: nothing in it yet
    bool afterKey_ = false;
};
