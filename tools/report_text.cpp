// The report for a person: UTF-8, one line a finding. Every value and every
// finding's words go through terminalText: they may hold what a server sent.
#include <string>

#include "tools/report.h"

namespace report {
namespace {

class Lines {
public:
    // label, padded to its column, then text (escaped).
    void line(std::string_view label, std::string_view text, std::size_t column = 0) {
        out_ += label;
        if (label.size() < column) out_.append(column - label.size(), ' ');
        out_ += terminalText(text);
        out_ += '\n';
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

constexpr std::size_t VALUE_COLUMN = 16;

void printDownload(Lines& lines, const DownloadReport& download) {
    const release::DownloadCheck& check = download.check;
    const std::string label = "check " + std::string(download.label) + ":";
    if (!check.requested) {
        lines.line(label, download.ended.words, 20);
        return;
    }
    std::string ended;
    if (download.headEnded)
        ended = std::string(methodWords(platform::ProbeMethod::Head)) + ", " + download.headEnded->words + "; then ";
    ended += std::string(methodWords(check.method())) + ", " + download.ended.words;
    lines.line(label, ended, 20);
    const platform::ProbeAnswer& answer = check.answer();
    lines.line("  address:", answer.finalAddress, VALUE_COLUMN + 1);
    lines.line("  size:", check.size ? std::to_string(*check.size) + " bytes" : "(unknown)", VALUE_COLUMN + 1);
    lines.line("  content type:", answer.contentType.empty() ? "(none)" : answer.contentType, VALUE_COLUMN + 1);
    lines.line("  last modified:", answer.lastModified.empty() ? "(not said)" : answer.lastModified, VALUE_COLUMN + 1);
    lines.line("  time:", std::to_string(check.elapsed.count()) + " ms", VALUE_COLUMN + 1);
    for (const Said& problem : download.problems)
        lines.line("problem: " + std::string(download.label) + ": ", problem.words);
}

}  // namespace

std::string renderText(const Report& report) {
    Lines lines;
    lines.line("source:", report.source.name + " (" + std::to_string(report.bodyBytes) + " bytes)", VALUE_COLUMN);
    if (report.fetchEnded) lines.line("fetch:", report.fetchEnded->words, VALUE_COLUMN);
    if (report.tls) lines.line("tls:", report.tls->words, VALUE_COLUMN);
    const FieldReport& pageText = report.field(&ReleaseInfo::pageText);
    if (pageText.whyEmpty)
        lines.line("page text:", "(empty) " + pageText.whyEmpty->words, VALUE_COLUMN);
    else
        lines.line("page text:", std::to_string(pageText.value->size()) + " bytes of GB18030", VALUE_COLUMN);

    const struct {
        const char* label;
        Text ReleaseInfo::*member;
    } values[] = {{"latest version:", &ReleaseInfo::latestVersion},
                  {"download 1:", &ReleaseInfo::download1Url},
                  {"download 2:", &ReleaseInfo::download2Url}};
    for (const auto& value : values) {
        const FieldReport& field = report.field(value.member);
        if (field.whyEmpty)
            lines.line(value.label, "(empty) " + field.whyEmpty->words, VALUE_COLUMN);
        else
            lines.line(value.label, shown(*field.value), VALUE_COLUMN);  // escaped already: terminalText keeps it
    }
    for (const Warning& warning : report.warnings) lines.line("warning: ", warning.said.words);
    for (const DownloadReport& download : report.downloads) printDownload(lines, download);
    for (const Said& note : report.notes) lines.line("note: ", note.words);
    return lines.take();
}

}  // namespace report
