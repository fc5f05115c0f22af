// The report for a person: UTF-8, one line a finding.
#include <cstdio>
#include <string>

#include "tools/report.h"

namespace report {
namespace {

const char* methodName(platform::ProbeMethod method) {
    return method == platform::ProbeMethod::Head ? "HEAD" : "GET of the first byte";
}

void printDownload(const DownloadReport& download) {
    const release::DownloadCheck& check = download.check;
    const std::string label(download.label);
    if (!check.requested) {
        std::printf("check %s:   not asked: the updater would not open it\n", label.c_str());
        return;
    }
    const platform::ProbeAnswer& answer = check.answer;
    std::printf("check %s:   %s, %s\n", label.c_str(), methodName(check.method), download.ended.c_str());
    std::printf("  address:       %s\n", answer.finalAddress.c_str());
    std::printf("  size:          %s\n", check.size ? (std::to_string(*check.size) + " bytes").c_str() : "(unknown)");
    std::printf("  content type:  %s\n", answer.contentType.empty() ? "(none)" : answer.contentType.c_str());
    std::printf("  last modified: %s\n", answer.lastModified.empty() ? "(not said)" : answer.lastModified.c_str());
    std::printf("  time:          %lld ms\n", static_cast<long long>(check.elapsed.count()));
    for (const Said& problem : download.problems)
        std::printf("problem: %s: %s\n", label.c_str(), problem.words.c_str());
}

}  // namespace

void printText(const Report& report) {
    std::printf("source:         %s (%s bytes)\n", report.source.name.c_str(),
                std::to_string(report.bodyBytes).c_str());
    if (report.fetch) std::printf("fetch:          %s\n", report.fetchEnded.c_str());
    const FieldReport& pageText = report.field("pageText");
    if (pageText.whyEmpty)
        std::printf("page text:      (empty) %s\n", pageText.whyEmpty->words.c_str());
    else
        std::printf("page text:      %s bytes of GB18030\n", std::to_string(pageText.value->size()).c_str());
    if (report.zeroByte)
        std::printf("note:           the body holds a zero byte at byte offset %s, where the updater's page "
                    "text ends\n",
                    std::to_string(*report.zeroByte).c_str());

    const struct {
        const char* label;
        std::string_view field;
    } values[] = {{"latest version", "latestVersion"}, {"download 1", "download1Url"}, {"download 2", "download2Url"}};
    for (const auto& value : values) {
        const FieldReport& field = report.field(value.field);
        const std::string labelled = std::string(value.label) + ":";
        if (field.whyEmpty)
            std::printf("%-15s (empty) %s\n", labelled.c_str(), field.whyEmpty->words.c_str());
        else
            std::printf("%-15s %s\n", labelled.c_str(), shown(*field.value).c_str());
    }
    for (const Warning& warning : report.warnings) std::printf("warning: %s\n", warning.said.words.c_str());
    for (const DownloadReport& download : report.downloads) printDownload(download);
    for (const Said& note : report.notes) std::printf("note: %s\n", note.words.c_str());
}

}  // namespace report
