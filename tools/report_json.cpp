// The report for programs: one JSON object, UTF-8 whatever arrived, its
// members documented in release-check(1). The same findings as the text
// report, with stable codes.
#include <cstdio>
#include <string>

#include "platform/encoding.h"
#include "tools/report.h"

namespace report {
namespace {

// A JSON string of any bytes: valid UTF-8 as it is (utf8Text), quotes,
// backslashes and control characters (C0, DEL, C1) escaped.
std::string jsonString(std::string_view bytes) {
    const std::string utf8 = utf8Text(bytes);
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool c1 = byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F || c1) {
            const unsigned code = c1 ? static_cast<unsigned char>(utf8[++i]) : byte;
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", code);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A GB18030 text as a JSON string, or null when it does not convert.
std::string jsonText(std::string_view gb18030) {
    const platform::Conversion utf8 = platform::convertEncoding(gb18030, release::TEXT_ENCODING, "UTF-8");
    return utf8.ok() ? jsonString(utf8.bytes) : "null";
}

std::string jsonSaid(const Said& said) {
    return "{\"code\": " + jsonString(said.code) + ", \"words\": " + jsonString(said.words) + "}";
}

std::string jsonOptional(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

std::string jsonEnded(const platform::HttpOutcome& outcome, const Said& said) {
    return "{\"code\": " + jsonString(said.code) + ", \"status\": " + std::to_string(outcome.status) +
           ", \"words\": " + jsonString(said.words) + "}";
}

std::string jsonDownload(const DownloadReport& download) {
    const release::DownloadCheck& check = download.check;
    std::string out =
        "{\"field\": " + jsonString(download.field) + ", \"requested\": " + (check.requested ? "true" : "false");
    if (check.requested) {
        const platform::ProbeAnswer& answer = check.answer();
        out += ", \"method\": " + jsonString(methodCode(check.method()));
        out += ", \"finalAddress\": " + jsonString(answer.finalAddress);
        out += ", \"ended\": " + jsonEnded(answer.outcome, download.ended);
        out += ", \"headEnded\": " + (download.headEnded ? jsonEnded(check.head.outcome, *download.headEnded) : "null");
        out += ", \"size\": " + (check.size ? std::to_string(*check.size) : std::string("null"));
        out += ", \"contentType\": " + jsonOptional(answer.contentType);
        out += ", \"lastModified\": " + jsonOptional(answer.lastModified);
        out += ", \"milliseconds\": " + std::to_string(check.elapsed.count());
    }
    out += ", \"problems\": [";
    for (std::size_t i = 0; i < download.problems.size(); ++i) out += (i ? ", " : "") + jsonSaid(download.problems[i]);
    return out + "]}";
}

}  // namespace

std::string renderJson(const Report& report) {
    std::string out = "{\n  \"schema\": 1,\n";
    out += "  \"source\": {\"kind\": " + jsonString(sourceCode(report.source.kind)) +
           ", \"name\": " + jsonString(report.source.name) + ", \"bytes\": " + std::to_string(report.bodyBytes) +
           ", \"fetch\": " + (report.fetch ? jsonEnded(report.fetch->outcome, *report.fetchEnded) : "null") +
           ", \"tls\": " + (report.tls ? jsonSaid(*report.tls) : "null") + "},\n";
    out += "  \"fields\": {";
    for (std::size_t i = 0; i < report.fields.size(); ++i) {
        const FieldReport& field = report.fields[i];
        out += std::string(i ? ",\n" : "\n") + "    " + jsonString(field.field->name) +
               ": {\"text\": " + jsonText(*field.value) + ", \"gb18030Bytes\": " + std::to_string(field.value->size()) +
               ", \"whyEmpty\": " + (field.whyEmpty ? jsonSaid(*field.whyEmpty) : "null") + "}";
    }
    out += "\n  },\n";
    out += "  \"zeroByteAt\": " + (report.zeroByte ? std::to_string(*report.zeroByte) : std::string("null")) + ",\n";
    out += "  \"warnings\": [";
    for (std::size_t i = 0; i < report.warnings.size(); ++i) {
        const Warning& warning = report.warnings[i];
        out += std::string(i ? "," : "") + "\n    {\"field\": " + jsonString(warning.field) +
               ", \"code\": " + jsonString(warning.said.code) + ", \"words\": " + jsonString(warning.said.words) + "}";
    }
    out += report.warnings.empty() ? "],\n" : "\n  ],\n";
    out += "  \"downloads\": ";
    if (!report.downloadsChecked) {
        out += "null,\n";
    } else {
        out += "[";
        for (std::size_t i = 0; i < report.downloads.size(); ++i)
            out += std::string(i ? "," : "") + "\n    " + jsonDownload(report.downloads[i]);
        out += report.downloads.empty() ? "],\n" : "\n  ],\n";
    }
    out += "  \"notes\": [";
    for (std::size_t i = 0; i < report.notes.size(); ++i) out += (i ? ", " : "") + jsonSaid(report.notes[i]);
    out += "],\n";
    out += std::string("  \"complete\": ") + (report.complete() ? "true" : "false") + ",\n";
    out += std::string("  \"downloadsFine\": ") + (report.downloadsFine() ? "true" : "false") + "\n}\n";
    return out;
}

}  // namespace report
