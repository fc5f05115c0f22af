// The HTTP behaviour table: platform::httpGet, on whichever backend this
// build has (libcurl, or WinINet under Wine), against the scripted release
// server's answers. Each row checks the exact result that the HTTP rules and
// the release-page rules give: the body httpGet returns, what the reader takes
// from it, how httpGet says the request ended, how long it took, and every
// request the server received for it (request line and headers).
//
// tests/support/run_with_server.py starts the server and names it in the
// environment (TESSMOOR_SERVER_URL, _LOG, _PAGE, TESSMOOR_CLOSED_PORT,
// TESSMOOR_STALLED_PORT), with the proxy variables pointing at the refusing
// port: a request that went through a proxy would not arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ascii.h"
#include "platform/encoding.h"
#include "platform/http.h"
#include "release/release_page_reader.h"

namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;
using platform::HttpEnd;

// The page path and the sample page's second address, as the build has them;
// the table's page (behaviour_page.html.in) has the same second address.
constexpr std::string_view PAGE_PATH = TESSMOOR_SAMPLE_PAGE_PATH;
constexpr std::string_view SAMPLE_MIRROR = TESSMOOR_SAMPLE_MIRROR;

// What httpGet must return.
enum class Body {
    None,         // no bytes
    Page,         // the whole page
    FirstHalf,    // the first half of the page (the server closed the connection there)
    UpToCutUtf8,  // the page up to one byte into its first multi-byte UTF-8 character
    Trickled,     // the bytes of /fault/trickle that arrived before the time limit
};

// What the reader then takes out of that body.
enum class Values {
    Found,   // both addresses and the version of the page
    Empty,   // every field empty (link1Raw and link2Raw the sentinel alone)
    NoLink,  // pageText is the body (ASCII), no address and no version
};

// In a row's path: the address of the listener whose accept queue is full.
constexpr std::string_view STALLED = "{stalled}";

struct Row {
    const char* name;
    const char* path;  // under the server's base address; "" for the refusing port
    Body body;
    Values values;
    HttpEnd end;  // how httpGet says the request ended
    long status;  // and the status it says answered last (0: none)
    // The requests the server must receive: the row's path, then hops - 1 of
    // nextHop (the redirects followed).
    int hops = 1;
    const char* nextHop = nullptr;
    milliseconds totalTimeout = 5s;  // the limits of this row's request
    milliseconds connectTimeout = 2s;
    long maxRedirects = 10;
    std::optional<long> capOverPage = {};  // maxBodyBytes = the page's size + this; default 16 MiB
    milliseconds atLeast = 0ms;            // the request must take at least this long (a time limit ran out)
    milliseconds atMost = 4s;              // and may take no longer than this
};

// A table reads as rows: kept as written.
// clang-format off
// Short limits keep the table quick; the margins cover sanitizer builds and Wine.
const Row ROWS[] = {
    {.name = "normal", .path = "/fault/normal", .body = Body::Page, .values = Values::Found,
     .end = HttpEnd::Answered, .status = 200},
    {.name = "connection_refused", .path = "", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::Unreachable, .status = 0, .hops = 0},
    {.name = "accepted_never_answered", .path = "/fault/hang", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::TimedOut, .status = 0, .totalTimeout = 1500ms, .atLeast = 1400ms},
    // The limit falls half-way between two bytes, so only it decides how many arrived.
    {.name = "trickle_one_byte_a_second", .path = "/fault/trickle", .body = Body::Trickled, .values = Values::NoLink,
     .end = HttpEnd::TimedOut, .status = 200, .totalTimeout = 2500ms, .atLeast = 2400ms, .atMost = 5s},
    {.name = "closed_mid_body", .path = "/fault/close-mid-body", .body = Body::FirstHalf, .values = Values::Found,
     .end = HttpEnd::CutShort, .status = 200},
    {.name = "cut_inside_utf8_sequence", .path = "/fault/cut-utf8", .body = Body::UpToCutUtf8,
     .values = Values::Empty, .end = HttpEnd::Answered, .status = 200},
    // The product's cap, 16 MiB, against a page just over it.
    {.name = "body_over_16_mib", .path = "/fault/huge", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::OverCap, .status = 200, .totalTimeout = 10s, .atMost = 10s},
    // A cap told in advance (Content-Length) and one found out while reading (chunked).
    {.name = "body_exactly_at_cap", .path = "/fault/normal", .body = Body::Page, .values = Values::Found,
     .end = HttpEnd::Answered, .status = 200, .capOverPage = 0},
    {.name = "body_one_byte_over_cap", .path = "/fault/normal", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::OverCap, .status = 200, .capOverPage = -1},
    {.name = "chunked_exactly_at_cap", .path = "/fault/chunked", .body = Body::Page, .values = Values::Found,
     .end = HttpEnd::Answered, .status = 200, .capOverPage = 0},
    {.name = "chunked_one_byte_over_cap", .path = "/fault/chunked", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::OverCap, .status = 200, .capOverPage = -1},
    {.name = "redirect", .path = "/fault/redirect", .body = Body::Page, .values = Values::Found,
     .end = HttpEnd::Answered, .status = 200, .hops = 2, .nextHop = PAGE_PATH.data()},
    {.name = "redirect_with_none_allowed", .path = "/fault/redirect", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::TooManyRedirects, .status = 302, .maxRedirects = 0},
    // The first request and the ten redirects allowed, then it gives up.
    {.name = "redirect_loop", .path = "/fault/redirect-loop", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::TooManyRedirects, .status = 302, .hops = 11, .nextHop = "/fault/redirect-loop"},
    {.name = "redirect_to_file", .path = "/fault/redirect-file", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::RedirectSchemeRefused, .status = 302},
    {.name = "redirect_to_ftp", .path = "/fault/redirect-ftp", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::RedirectSchemeRefused, .status = 302},
    // 1 s is left when the redirect arrives, less than the 3 s connect
    // time-out, and the connect never completes. The total limit alone ends
    // it, whatever the backend does with the connect.
    {.name = "redirect_after_2s_to_full_accept_queue", .path = "/fault/redirect-late?after=2&to={stalled}",
     .body = Body::None, .values = Values::Empty, .end = HttpEnd::TimedOut, .status = 302, .totalTimeout = 3s,
     .connectTimeout = 3s, .atLeast = 2s, .atMost = 4500ms},
    // The same with the product's own limits, waited out once per backend
    // (http.behaviour_shipped_limits): 5 s are left when the redirect
    // arrives, less than the 10 s connect time-out.
    {.name = "redirect_after_15s_to_full_accept_queue", .path = "/fault/redirect-late?after=15&to={stalled}",
     .body = Body::None, .values = Values::Empty, .end = HttpEnd::TimedOut, .status = 302, .totalTimeout = 20s,
     .connectTimeout = 10s, .atLeast = 15s, .atMost = 21s},
    {.name = "status_404_with_page", .path = "/fault/status-404", .body = Body::Page, .values = Values::Found,
     .end = HttpEnd::Answered, .status = 404},
    {.name = "status_500_with_page", .path = "/fault/status-500", .body = Body::Page, .values = Values::Found,
     .end = HttpEnd::Answered, .status = 500},
    {.name = "http11_chunked", .path = "/fault/chunked", .body = Body::Page, .values = Values::Found,
     .end = HttpEnd::Answered, .status = 200},
    {.name = "content_length_over_body", .path = "/fault/long-length", .body = Body::Page, .values = Values::Found,
     .end = HttpEnd::CutShort, .status = 200},
    {.name = "empty_body", .path = "/fault/empty", .body = Body::None, .values = Values::Empty,
     .end = HttpEnd::Answered, .status = 200},
};
// clang-format on

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The server names Linux paths; a Windows build under Wine reads them through
// drive Z: (TESSMOOR_HOST_ROOT).
std::string readHostFile(const std::string& path) {
    std::ifstream in(TESSMOOR_HOST_ROOT + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), platform::asciiLower);
    return text;
}

// The server's log: one JSON object a line, {"request_line": "...", "headers": [["Name", "value"], ...]}.
std::vector<std::string> loggedRequests() {
    std::istringstream lines(readHostFile(environment("TESSMOOR_SERVER_LOG")));
    std::vector<std::string> requests;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) requests.push_back(line);
    return requests;
}

// The log once it holds at least count requests, or after a few seconds. A
// request the server answered was logged before the answer; one the client
// gave up on by its own clock (a server that never answers) may reach a busy
// server only after the client has returned.
std::vector<std::string> waitForRequests(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::string> requests = loggedRequests();
    while (requests.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        requests = loggedRequests();
    }
    return requests;
}

std::string requestLine(const std::string& logged) {
    const std::string start = "{\"request_line\": \"";
    const std::size_t end = logged.find("\", \"headers\"");
    return logged.rfind(start, 0) == 0 && end != std::string::npos ? logged.substr(start.size(), end - start.size())
                                                                   : logged;
}

bool hasHeader(const std::string& logged, const std::string& name, const std::string& value) {
    return lower(logged).find(lower("[\"" + name + "\", \"" + value + "\"]")) != std::string::npos;
}

// Every request the updater sends looks like this, whichever backend sends it.
void expectUpdatersRequest(const std::string& logged, const std::string& path) {
    // A proxy would have been sent the whole address in the request line.
    EXPECT_EQ(requestLine(logged), "GET " + path + " HTTP/1.0");
    const std::string server = environment("TESSMOOR_SERVER_URL");
    EXPECT_TRUE(hasHeader(logged, "Host", server.substr(server.find("//") + 2))) << logged;
    EXPECT_TRUE(hasHeader(logged, "Accept", "*/*")) << logged;
    EXPECT_TRUE(hasHeader(logged, "User-Agent", platform::HTTP_USER_AGENT)) << logged;
    EXPECT_TRUE(hasHeader(logged, "Pragma", "no-cache")) << logged;
    EXPECT_EQ(lower(logged).find("\"proxy-"), std::string::npos) << logged;
    EXPECT_EQ(lower(logged).find("\"cookie\""), std::string::npos) << logged;
}

class HttpBehaviour : public testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        base_ = environment("TESSMOOR_SERVER_URL");
        page_ = readHostFile(environment("TESSMOOR_SERVER_PAGE"));
    }

    void SetUp() override {
        ASSERT_FALSE(base_.empty()) << "no server in the environment: run under tests/support/run_with_server.py";
        ASSERT_FALSE(page_.empty()) << "cannot read the served page " << environment("TESSMOOR_SERVER_PAGE");
        ASSERT_FALSE(environment("http_proxy").empty()) << "the proxy variables must point at the refusing port";
    }

    static std::string expectedBody(Body body) {
        switch (body) {
            case Body::None: return {};
            case Body::Page: return page_;
            case Body::FirstHalf: return page_.substr(0, page_.size() / 2);
            case Body::UpToCutUtf8: {
                std::size_t cut = 0;
                while (static_cast<unsigned char>(page_[cut]) < 0xC0) ++cut;
                return page_.substr(0, cut + 1);
            }
            case Body::Trickled: break;
        }
        return {};
    }

    static inline std::string base_;
    static inline std::string page_;
};

TEST_P(HttpBehaviour, BodyValuesEndAndRequestsAreWhatTheRulesGive) {
    const Row& row = GetParam();
    platform::HttpLimits limits;
    limits.connectTimeout = row.connectTimeout;
    limits.totalTimeout = row.totalTimeout;
    limits.maxRedirects = row.maxRedirects;
    if (row.capOverPage)
        limits.maxBodyBytes = static_cast<std::size_t>(static_cast<long>(page_.size()) + *row.capOverPage);
    std::string path = row.path;
    if (const std::size_t at = path.find(STALLED); at != std::string::npos)
        path.replace(at, STALLED.size(), "http://127.0.0.1:" + environment("TESSMOOR_STALLED_PORT") + "/");
    const std::string url = *row.path ? base_ + path : "http://127.0.0.1:" + environment("TESSMOOR_CLOSED_PORT") + "/";
    const std::size_t loggedBefore = loggedRequests().size();

    const auto started = std::chrono::steady_clock::now();
    platform::HttpOutcome outcome;
    const std::string body = platform::httpGet(url, limits, &outcome);
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);

    EXPECT_EQ(outcome.end, row.end) << outcome.detail;
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_GE(took, row.atLeast);
    EXPECT_LE(took, row.atMost);

    if (row.body == Body::Trickled) {
        // One byte a second, the first a second after the headers: as many
        // bytes as whole seconds fit into the limit, and not the next one.
        const std::size_t arrived = static_cast<std::size_t>(row.totalTimeout / 1s);
        EXPECT_EQ(body, page_.substr(0, arrived));
    } else {
        EXPECT_EQ(body, expectedBody(row.body));
    }
    if (row.body == Body::FirstHalf || row.body == Body::UpToCutUtf8) {
        // The fixture puts both links before the cut, so the cut alone decides the values.
        EXPECT_NE(body.find("var link2 = \""), std::string::npos);
        if (row.body == Body::FirstHalf) {
            EXPECT_LT(static_cast<unsigned char>(body.back()), 0x80);
        }
    }
    if (std::string_view(row.path) == "/fault/redirect-file") {
        EXPECT_EQ(body.find("root:"), std::string::npos);
    }

    release::ReleaseInfo info;
    release::extractReleaseInfo(body, info);
    switch (row.values) {
        case Values::Found:
            EXPECT_EQ(info.pageText, platform::utf8ToGb18030(body));
            EXPECT_EQ(info.download1Url, std::string(release::DOWNLOAD_URL_PREFIX) + "7.14.zip?update=21");
            EXPECT_EQ(info.latestVersion, "7.14");
            EXPECT_EQ(info.download2Url, SAMPLE_MIRROR);
            break;
        case Values::NoLink:
        case Values::Empty:
            EXPECT_EQ(info.pageText, row.values == Values::NoLink ? body : std::string());
            EXPECT_EQ(info.link1Raw, release::LINK_SENTINEL);
            EXPECT_EQ(info.link2Raw, release::LINK_SENTINEL);
            EXPECT_EQ(info.download1Url, "");
            EXPECT_EQ(info.latestVersion, "");
            EXPECT_EQ(info.download2Url, "");
            break;
    }

    // The server logs a request as soon as its head has arrived, before it answers.
    const std::vector<std::string> logged = waitForRequests(loggedBefore + row.hops);
    ASSERT_EQ(logged.size() - loggedBefore, static_cast<std::size_t>(row.hops));
    for (std::size_t i = loggedBefore; i < logged.size(); ++i)
        expectUpdatersRequest(logged[i], i == loggedBefore ? path : row.nextHop);
}

INSTANTIATE_TEST_SUITE_P(Rows, HttpBehaviour, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// readReleasePage on the build's own address: CMake runs this with the server
// on the build's loopback port, serving the sample page.
TEST(BuiltInAddress, ReadReleasePageFillsEveryFieldWithOneRequest) {
    const std::size_t loggedBefore = loggedRequests().size();
    release::ReleaseInfo info;
    release::readReleasePage(info);
    EXPECT_FALSE(info.pageText.empty());
    EXPECT_EQ(info.latestVersion, "7.14");
    EXPECT_EQ(info.download1Url, std::string(release::DOWNLOAD_URL_PREFIX) + "7.14.zip?update=21");
    EXPECT_EQ(info.download2Url, SAMPLE_MIRROR);
    const std::vector<std::string> logged = waitForRequests(loggedBefore + 1);
    ASSERT_EQ(logged.size() - loggedBefore, 1u);
    expectUpdatersRequest(logged.back(), std::string(PAGE_PATH));
}

}  // namespace
