// The report for a person: UTF-8, one line a finding. Every value and every
// finding's words go through terminalText: they may hold what a server sent.
#include <string>

#include "tools/outside_text.h"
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
constexpr std::size_t CHECK_COLUMN = 20;
constexpr std::string_view DETAIL_INDENT = "  ";  // the lines under a download's check

void printDownload(Lines& lines, const DownloadReport& download) {
    const release::DownloadCheck& check = download.check;
    const std::string name = downloadName(download.download);
    const std::string label = say(Phrase::CheckDownloadLabel, {{"download", name}});
    if (!check.requested) {
        lines.line(label, download.ended.words, CHECK_COLUMN);
        return;
    }
    const std::string method = methodWords(check.method());
    lines.line(label,
               download.headEnded ? say(Phrase::AskedTwice, {{"head", methodWords(platform::ProbeMethod::Head)},
                                                             {"headEnded", download.headEnded->words},
                                                             {"method", method},
                                                             {"ended", download.ended.words}})
                                  : say(Phrase::Asked, {{"method", method}, {"ended", download.ended.words}}),
               CHECK_COLUMN);
    const platform::ProbeAnswer& answer = check.answer();
    const auto detail = [&](Phrase label, const std::string& text) {
        lines.line(std::string(DETAIL_INDENT) + say(label), text, VALUE_COLUMN + 1);
    };
    detail(Phrase::AddressLabel, answer.finalAddress);
    detail(Phrase::SizeLabel,
           check.size ? say(Phrase::SizeValue, {{"bytes", std::to_string(*check.size)}}) : say(Phrase::SizeUnknown));
    detail(Phrase::ContentTypeLabel, answer.contentType.empty() ? say(Phrase::NoContentType) : answer.contentType);
    detail(Phrase::LastModifiedLabel, answer.lastModified.empty() ? say(Phrase::NoLastModified) : answer.lastModified);
    detail(Phrase::TimeLabel, say(Phrase::Milliseconds, {{"milliseconds", std::to_string(check.elapsed.count())}}));
    for (const Finding& problem : download.problems)
        lines.line(say(Phrase::ProblemLabel, {{"download", name}}), problem.words);
}

}  // namespace

std::string renderText(const Report& report) {
    Lines lines;
    lines.line(say(Phrase::SourceLabel),
               say(Phrase::SourceValue, {{"source", report.source.name}, {"bytes", std::to_string(report.bodyBytes)}}),
               VALUE_COLUMN);
    if (report.fetchEnded) lines.line(say(Phrase::FetchLabel), report.fetchEnded->words, VALUE_COLUMN);
    if (report.tls) lines.line(say(Phrase::TlsLabel), report.tls->words, VALUE_COLUMN);
    const FieldReport& pageText = report.field(&ReleaseInfo::pageText);
    lines.line(say(Phrase::PageTextLabel),
               pageText.whyEmpty ? say(Phrase::Empty, {{"why", pageText.whyEmpty->words}})
                                 : say(Phrase::PageTextValue, {{"bytes", std::to_string(pageText.value->size())}}),
               VALUE_COLUMN);

    const struct {
        Phrase label;
        Text ReleaseInfo::*member;
    } values[] = {{Phrase::LatestVersionLabel, &ReleaseInfo::latestVersion},
                  {Phrase::Download1Label, &ReleaseInfo::download1Url},
                  {Phrase::Download2Label, &ReleaseInfo::download2Url}};
    for (const auto& value : values) {
        const FieldReport& field = report.field(value.member);
        // A page value is escaped already, and terminalText keeps what it wrote.
        lines.line(
            say(value.label),
            field.whyEmpty ? say(Phrase::Empty, {{"why", field.whyEmpty->words}}) : pageValueForTerminal(*field.value),
            VALUE_COLUMN);
    }
    for (const Warning& warning : report.warnings) lines.line(say(Phrase::WarningLabel), warning.finding.words);
    for (const DownloadReport& download : report.downloads) printDownload(lines, download);
    for (const Finding& note : report.notes) lines.line(say(Phrase::NoteLabel), note.words);
    return lines.take();
}

}  // namespace report
