/*
 * Runs HttpiOSInternal against a loopback server in a child process and compares what the server
 * saw with what the caller got back. A test hands a request to performAsync and waits on the
 * shared future it returns, which yields a code together with the response. The text answered for
 * /echo is parsed into an Echo, so a request can be checked from the receiving side. The queue
 * tests hold requests open at the server and step through them with its wait and release commands
 * instead of sleeping. Results keeps the pending promises and has to outlive the HttpiOSInternal
 * that refers to it.
 */
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "platform/http/HttpiOSInternal.h"
#include "tests/platform/http/HttpTestServer.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

namespace {

using platform::http::HttpiOSInternal;
using platform::http::HttpPayload;
using platform::http::HttpRequest;
using platform::http::HttpResponse;
using platform::http::detail::HttpRequestImpl;
using namespace std::chrono_literals;

using Results = HttpiOSInternal::Results;
using Result = Results::Result;

// A working transfer on loopback ends in milliseconds; this bound only ends a broken run.
constexpr auto kPatience = 20s;

[[nodiscard]] std::shared_ptr<HttpRequestImpl> makeRequest(const std::string& method,
                                                           const std::string& url) {
    return std::make_shared<HttpRequestImpl>(method, url);
}

[[nodiscard]] std::string bodyText(const HttpResponse& response) {
    return {response.getBody().begin(), response.getBody().end()};
}

[[nodiscard]] const HttpResponse& responseOf(const Result& result) {
    return *std::get<0>(result.second);
}

[[nodiscard]] std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // A negative char would shift to a negative index, hence the cast; 0xC3 gives the digits
        // 12 and 3, so "c3".
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// What /echo saw of a request.
struct Echo {
    std::map<std::string, std::string> values;  // method, path, query, body (hex), defects
    // A list and not a map, so that a field sent twice stays visible to headerCount.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::vector<std::string>> fields;  // name, filename or "-", content (hex)

    [[nodiscard]] int headerCount(const std::string& name) const {
        int n = 0;
        for (const auto& header : headers) {
            n += strcasecmp(header.first.c_str(), name.c_str()) == 0 ? 1 : 0;
        }
        return n;
    }
    // Gives the first match without regard to case; the marker tells a missing field from one sent
    // with an empty value.
    [[nodiscard]] std::string header(const std::string& name) const {
        for (const auto& header : headers) {
            if (strcasecmp(header.first.c_str(), name.c_str()) == 0) {
                return header.second;
            }
        }
        return "<absent>";
    }
};

// Splits a line at its tabs and sorts it by first word and number of parts: a header line has
// three parts, a form field four, a plain value two. Lines of another shape are dropped.
[[nodiscard]] Echo parseEcho(const std::string& text) {
    Echo echo;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            parts.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        // The rest after the last tab is a part even when empty, so parts[0] exists for a blank
        // line, and "body" with nothing after its tab is stored as an empty string.
        parts.push_back(line.substr(start));
        if (parts[0] == "header" && parts.size() == 3) {
            echo.headers.emplace_back(parts[1], parts[2]);
        } else if (parts[0] == "field" && parts.size() == 4) {
            echo.fields.push_back({parts[1], parts[2], parts[3]});
        } else if (parts.size() == 2) {
            echo.values[parts[0]] = parts[1];
        }
    }
    return echo;
}

// A loopback port with nobody listening: bound by the system, then given up.
[[nodiscard]] int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    // bind was given port 0, so the number the system picked has to be read back from the socket.
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(fd);
    return ntohs(address.sin_port);
}

// Gives a test its own server, results and started HTTP object. Members are destroyed in reverse
// order, so the HTTP object goes first, then the results it refers to, and the server last.
class HttpTransferTest : public ::testing::Test {
protected:
    // Starts the transfer and waits for its result.
    [[nodiscard]] Result perform(const std::shared_ptr<HttpRequest>& request) {
        const HttpiOSInternal::Future future = m_http.performAsync(request);
        EXPECT_TRUE(future.valid());
        // get is undefined on an invalid future and would block on an unready one, perhaps for
        // good, so both cases end here.
        if (!future.valid() || future.wait_for(kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "no result";
            // Code 0 matches none of the codes the tests expect, and the empty response keeps
            // responseOf usable for the caller's further checks.
            return {0, HttpPayload(std::make_shared<platform::http::detail::HttpResponseImpl>())};
        }
        return future.get();
    }
    // The code in the pair and the status in the response have to agree. If the transfer failed
    // with an empty body, the Echo has no values and the caller's at() throws, which gtest reports
    // as a failure.
    [[nodiscard]] Echo echo(const std::shared_ptr<HttpRequest>& request) {
        const Result result = perform(request);
        EXPECT_EQ(result.first, 200);
        EXPECT_EQ(responseOf(result).getStatusCode(), result.first);
        return parseEcho(bodyText(responseOf(result)));
    }

    void SetUp() override { m_http.start(); }

    kr::test::HttpTestServer m_server;
    Results m_results;
    HttpiOSInternal m_http{m_results};
};

// The parameters are set in the order z&, b, a and go out sorted by name. Names and values are
// percent-encoded byte by byte: a space becomes %20 and not a plus sign, and the two UTF-8 bytes
// of one letter become %C3%A9. getFullUrl has to show the same query that was sent.
TEST_F(HttpTransferTest, QueryAndMethodAsSent) {
    auto request = makeRequest("get", m_server.url("/echo"));
    request->setQueryParameter("z&", "x=y");
    request->setQueryParameter("b", "\xC3\xA9");
    request->setQueryParameter("a", "1 2");
    const Echo seen = echo(request);
    EXPECT_EQ(seen.values.at("method"), "GET");
    EXPECT_EQ(seen.values.at("path"), "/echo");
    EXPECT_EQ(seen.values.at("query"), "a=1%202&b=%C3%A9&z%26=x%3Dy");
    EXPECT_EQ(seen.values.at("body"), "");
    EXPECT_EQ(request->getFullUrl(), m_server.url("/echo?a=1%202&b=%C3%A9&z%26=x%3Dy"));
}

TEST_F(HttpTransferTest, PostBodyAndHeaders) {
    std::string body(100000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // 7 shares no factor with 256, so any 256 bytes in a row hold each byte value once, zero
        // and line breaks included.
        body[i] = static_cast<char>(i * 7 % 256);
    }
    auto request = makeRequest("post", "127.0.0.1:" + std::to_string(m_server.port()) + "/echo");
    request->setBody(body);
    request->setHeader("X-Token", "abc def");
    request->setContentType("application/x-one");
    // One field for the server; the later name in byte order wins.
    request->setHeader("content-type", "application/x-two");
    const Echo seen = echo(request);
    EXPECT_EQ(seen.values.at("method"), "POST");
    EXPECT_EQ(seen.values.at("body"), hex(body));
    EXPECT_EQ(seen.header("X-Token"), "abc def");
    EXPECT_EQ(seen.headerCount("Content-Type"), 1);
    EXPECT_EQ(seen.header("Content-Type"), "application/x-two");
    EXPECT_EQ(seen.header("Content-Length"), std::to_string(body.size()));
    // A client may announce a large body with Expect: 100-continue and wait for the server's
    // go-ahead; these 100000 bytes have to go out without it.
    EXPECT_EQ(seen.headerCount("Expect"), 0);
}

TEST_F(HttpTransferTest, WhichMethodsSendBodiesAndForms) {
    const std::vector<unsigned char> file = {0, 1, 2, '\r', '\n', 255, '-', '-'};
    struct Case {
        const char* method;
        bool body;
        bool form;
        const char* sentMethod;
        const char* sentBody;  // "form" for the form fields as multipart
    };
    // GET, DELETE and PATCH go out with nothing of what was set. POST and PUT send it, and where
    // both are set, as in the fourth case, the body wins and the form is left out.
    const Case cases[] = {
        {"GET", true, true, "GET", ""},        {"DELETE", true, false, "DELETE", ""},
        {"patch", true, true, "PATCH", ""},    {"POST", true, true, "POST", "body"},
        {"POST", false, false, "POST", ""},    {"PUT", false, true, "PUT", "form"},
        {"post", false, true, "POST", "form"}, {"PUT", true, false, "PUT", "body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.body ? " with body" : "") + (c.form ? " with form" : ""));
        auto request = makeRequest(c.method, m_server.url("/echo"));
        request->setContentType("text/x-mine");
        if (c.body) {
            request->setBody(std::string("body"));
        }
        if (c.form) {
            request->addFormField("greeting", "hello world");
            request->addFormFile("upload", "data.bin", file);
            request->addFormField("", "anonymous");
        }
        const Echo seen = echo(request);
        EXPECT_EQ(seen.values.at("method"), c.sentMethod);
        if (std::string(c.sentBody) == "form") {
            const std::string type = seen.header("Content-Type");
            ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=-----KRPOST")) << type;
            EXPECT_EQ(seen.values.at("defects"), "0");
            ASSERT_EQ(seen.fields.size(), 3u);
            EXPECT_EQ(seen.fields[0], (std::vector<std::string>{"greeting", "-", hex("hello world")}));
            EXPECT_EQ(seen.fields[1], (std::vector<std::string>{"upload", "data.bin",
                                                                hex(std::string(file.begin(), file.end()))}));
            EXPECT_EQ(seen.fields[2], (std::vector<std::string>{"nofieldspecified", "-", hex("anonymous")}));
        } else {
            EXPECT_EQ(seen.values.at("body"), hex(c.sentBody));
            if (c.body && std::string(c.sentBody) == "body") {
                EXPECT_EQ(seen.header("Content-Type"), "text/x-mine");
            }
        }
    }
}

// An HTTP error status is still a completed transfer: the code is the status, and the body comes
// with it.
TEST_F(HttpTransferTest, StatusHeadersAndBodiesOfAnswers) {
    const Result missing = perform(makeRequest("GET", m_server.url("/status/404")));
    EXPECT_EQ(missing.first, 404);
    EXPECT_EQ(bodyText(responseOf(missing)), "status 404");
    EXPECT_EQ(responseOf(missing).getHeaders().at("Content-Length"), "10");

    const Result failed = perform(makeRequest("POST", m_server.url("/status/500")));
    EXPECT_EQ(failed.first, 500);
    EXPECT_EQ(bodyText(responseOf(failed)), "status 500");

    // The redirect's own body and headers are not the answer.
    const Result redirected = perform(makeRequest("GET", m_server.url("/redirect")));
    EXPECT_EQ(redirected.first, 200);
    const Echo seen = parseEcho(bodyText(responseOf(redirected)));
    EXPECT_EQ(seen.values.at("path"), "/echo");
    EXPECT_EQ(seen.values.at("query"), "from=redirect");
    EXPECT_EQ(responseOf(redirected).getHeaders().count("Location"), 0u);

    const Result fields = perform(makeRequest("GET", m_server.url("/fields")));
    EXPECT_EQ(fields.first, 200);
    EXPECT_EQ(responseOf(fields).getHeaders().at("X-Dup"), "one, two, three");
    EXPECT_EQ(responseOf(fields).getHeaders().count("x-dup"), 0u);
    EXPECT_EQ(responseOf(fields).getHeaders().at("X-Fold"), "first second");

    // An interim answer's status and fields give way to the final answer's.
    const Result interim = perform(makeRequest("GET", m_server.url("/interim")));
    EXPECT_EQ(interim.first, 200);
    EXPECT_EQ(bodyText(responseOf(interim)), "final");
    EXPECT_EQ(responseOf(interim).getHeaders().count("Link"), 0u);
    EXPECT_EQ(responseOf(interim).getHeaders().at("Content-Length"), "5");

    // An answer to HEAD has no body even if its fields announce a length, so the transfer has to
    // end with the header block instead of waiting for bytes.
    const Result head = perform(makeRequest("HEAD", m_server.url("/status/200")));
    EXPECT_EQ(head.first, 200);
    EXPECT_TRUE(responseOf(head).getBody().empty());

    const Result big = perform(makeRequest("GET", m_server.url("/big?n=300001")));
    EXPECT_EQ(big.first, 200);
    const std::vector<unsigned char>& bytes = responseOf(big).getBody();
    ASSERT_EQ(bytes.size(), 300001u);
    bool pattern = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // 251 is prime, so the pattern does not line up with power-of-two blocks: 1024 % 251 is
        // 20, and a lost block of that size would shift what follows. One flag gives one report in
        // place of up to 300001.
        pattern = pattern && bytes[i] == i % 251;
    }
    EXPECT_TRUE(pattern);
}

// Where no usable answer arrives, a negative code takes the place of the HTTP status, in the pair
// and in the response alike.
TEST_F(HttpTransferTest, FailuresGiveUrlLoadingErrorCodes) {
    struct Case {
        std::string url;
        unsigned timeout;
        int code;
    };
    // A timeout of 60 seconds is longer than kPatience, so the first three cases have to fail by
    // themselves; perform would give up on them after 20 seconds. Only the stalled request is
    // meant to reach its timeout, after 1 second.
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", 60, -1004},
        {m_server.url("/reset"), 60, -1005},
        {m_server.url("/garbage"), 60, -1017},
        {m_server.url("/stall"), 1, -1001},
    };
    for (const Case& c : cases) {
        auto request = makeRequest("GET", c.url);
        request->setTimeout(c.timeout);
        const auto started = std::chrono::steady_clock::now();
        const Result result = perform(request);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.first, c.code) << c.url;
        EXPECT_EQ(responseOf(result).getStatusCode(), c.code);
        if (c.timeout == 1) {
            EXPECT_GE(took, 1s);
        }
    }
}

// Each request carries a line break or a space where it would change the request text on the wire.
// It still gets a valid future, which yields 503 with neither body nor headers.
TEST_F(HttpTransferTest, RefusedRequestsAreNeverStarted) {
    dbg::PrintCapture capture;
    auto header = makeRequest("GET", m_server.url("/echo"));
    header->setHeader("X-Evil", "a\r\nX-Injected: 1");
    auto name = makeRequest("GET", m_server.url("/echo"));
    name->setHeader("X-Evil\nX-Injected", "1");
    auto form = makeRequest("POST", m_server.url("/echo"));
    form->addFormFile("upload", "a\r\n.txt", std::vector<unsigned char>{1});
    auto method = makeRequest("GET / HTTP/1.1\r\nX:", m_server.url("/echo"));
    auto url = makeRequest("GET", m_server.url("/a b"));
    for (const auto& request : {header, name, form, method, url}) {
        const Result result = perform(request);
        EXPECT_EQ(result.first, 503) << request->getFullUrl();
        EXPECT_TRUE(responseOf(result).getBody().empty());
        EXPECT_TRUE(responseOf(result).getHeaders().empty());
    }
    EXPECT_TRUE(capture.contains("HttpServiceiOS::processOp - WARNING - a header of a request to " +
                                 m_server.url("/echo") + " holds a line break"));
    // Nothing reached the server.
    EXPECT_EQ(m_server.command("stats"), "0 0 ");
}

// A request that was already performed gives an invalid future the second time, and so do a null
// pointer and a class that implements HttpRequest without being an HttpRequestImpl. None of them
// may leave a pending promise.
TEST_F(HttpTransferTest, ARequestIsPerformedOnce) {
    auto request = makeRequest("GET", m_server.url("/status/204"));
    EXPECT_EQ(perform(request).first, 204);
    EXPECT_FALSE(m_http.performAsync(request).valid());

    class Foreign final : public HttpRequest {
    public:
        void setHeader(const std::string&, const std::string&) override {}
        void setContentType(const std::string&) override {}
        void setQueryParameter(const std::string&, const std::string&) override {}
        void setBody(const unsigned char*, std::size_t) override {}
        void setBody(const std::string&) override {}
        void addFormField(const std::string&, const std::string&) override {}
        void addFormFile(const std::string&, const std::string&, const std::vector<unsigned char>&) override {
        }
        void addFormFile(const std::string&, const std::string&, const unsigned char*, std::size_t) override {
        }
        void setTimeout(unsigned) override {}
        void setPriority(int) override {}
    };
    EXPECT_FALSE(m_http.performAsync(std::make_shared<Foreign>()).valid());
    EXPECT_FALSE(m_http.performAsync(nullptr).valid());
    EXPECT_EQ(m_results.getPendingCount(), 0u);
}

// A server whose certificate no authority signed is refused before any request goes out.
TEST(HttpTlsTest, AnUntrustedPeerIsRefused) {
    const kr::test::TempDir dir;
    const kr::test::ProcessResult made = kr::test::runCommand(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
        "/CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        kr::test::shellQuote(dir.file("key.pem")) + " -out " + kr::test::shellQuote(dir.file("cert.pem")) +
        " 2>/dev/null");
    ASSERT_EQ(made.exit_code, 0);
    kr::test::HttpTestServer server(dir.file("cert.pem"), dir.file("key.pem"));
    Results results;
    HttpiOSInternal http(results);
    http.start();
    auto request = makeRequest("GET", server.url("/status/200"));
    ASSERT_TRUE(request->getUrl().starts_with("https://"));
    const HttpiOSInternal::Future future = http.performAsync(request);
    ASSERT_EQ(future.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(future.get().first, platform::http::UrlErrorServerCertificateUntrusted);
    EXPECT_TRUE(responseOf(future.get()).getBody().empty());
}

// The ids of held requests in the order the server started them, after `count` have started.
[[nodiscard]] std::vector<std::string> heldAfter(kr::test::HttpTestServer& server, int count,
                                                 int* mostOpen = nullptr) {
    // The answer is read as the highest number open so far, the number open now and the ids, for
    // example "3 3 0,2,1". Ids of released requests stay in the list, so it grows over a test. An
    // empty answer leaves the numbers at 0 and the list empty.
    std::istringstream stats(server.command("wait " + std::to_string(count)));
    int most = 0;
    int now = 0;
    std::string ids;
    stats >> most >> now >> ids;
    if (mostOpen != nullptr) {
        *mostOpen = most;
    }
    std::vector<std::string> held;
    std::istringstream list(ids);
    for (std::string id; std::getline(list, id, ',');) {
        held.push_back(id);
    }
    return held;
}

// The fixture sets no limit, so this is the default one. The seven requests go through in steps of
// three, three and one.
TEST_F(HttpTransferTest, AtMostThreeConnectionsAtOnce) {
    std::vector<HttpiOSInternal::Future> futures;
    for (int i = 0; i < 7; ++i) {
        futures.push_back(
            m_http.performAsync(makeRequest("GET", m_server.url("/hold?id=" + std::to_string(i)))));
    }
    int mostOpen = 0;
    std::vector<std::string> held = heldAfter(m_server, 3, &mostOpen);
    // Compared as sets, because transfers running side by side may reach the server in any order.
    EXPECT_EQ(std::set<std::string>(held.begin(), held.end()), (std::set<std::string>{"0", "1", "2"}));
    EXPECT_EQ(m_server.command("release"), "ok");
    held = heldAfter(m_server, 6);
    EXPECT_EQ(std::set<std::string>(held.begin() + 3, held.end()), (std::set<std::string>{"3", "4", "5"}));
    EXPECT_EQ(m_server.command("release"), "ok");
    held = heldAfter(m_server, 7, &mostOpen);
    EXPECT_EQ(held.back(), "6");
    EXPECT_EQ(m_server.command("release"), "ok");
    for (std::size_t i = 0; i < futures.size(); ++i) {
        ASSERT_EQ(futures[i].wait_for(kPatience), std::future_status::ready);
        EXPECT_EQ(futures[i].get().first, 200);
        EXPECT_EQ(bodyText(responseOf(futures[i].get())), std::to_string(i));
    }
    EXPECT_EQ(mostOpen, 3);
}

// Requests handed over before the HTTP thread takes them start by priority, equal ones in hand-over
// order; once the limit is reached, later requests wait in arrival order whatever their priority.
TEST(HttpQueueTest, PriorityBeforeTheThreadTakesThemArrivalOrderAfter) {
    kr::test::HttpTestServer server;
    Results results;
    HttpiOSInternal http(results);
    // With one transfer at a time, the order of starts seen by the server is the order of the
    // queue.
    http.setMaxRequests(1);
    std::vector<HttpiOSInternal::Future> futures;
    const auto hold = [&](const std::string& id, int priority) {
        auto request = makeRequest("GET", server.url("/hold?id=" + id));
        request->setPriority(priority);
        futures.push_back(http.performAsync(request));
        // Too late to reorder anything.
        request->setPriority(1000);
    };
    hold("p10", 10);
    hold("p90", 90);
    hold("p50a", 50);
    hold("p70", 70);
    hold("p50b", 50);
    // Started only now, so that the thread finds all five requests together and can sort them.
    http.start();
    // Once p90 is held, the thread has taken the five and the limit is reached. Without this wait,
    // late-high could still be sorted in by its priority of 100.
    EXPECT_EQ(heldAfter(server, 1), (std::vector<std::string>{"p90"}));
    hold("late-high", 100);
    hold("late-low", -5);
    // The priorities run 90, 70, 50, 50, 10, with p50a ahead of p50b because it was handed over
    // first. The two late ones follow as they came, their 100 and -5 playing no part.
    const std::vector<std::string> expected = {"p90", "p70", "p50a", "p50b", "p10", "late-high", "late-low"};
    // A release ends the one open transfer and lets the next start, so after n starts the list has
    // to be the first n names.
    for (std::size_t n = 2; n <= expected.size(); ++n) {
        EXPECT_EQ(server.command("release"), "ok");
        EXPECT_EQ(
            heldAfter(server, static_cast<int>(n)),
            std::vector<std::string>(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    EXPECT_EQ(server.command("release"), "ok");
    for (const auto& future : futures) {
        ASSERT_EQ(future.wait_for(kPatience), std::future_status::ready);
        EXPECT_EQ(future.get().first, 200);
    }
}

TEST(HttpQueueTest, DestroyingStopsTheThreadAndBreaksWaitingPromises) {
    kr::test::HttpTestServer server;
    auto results = std::make_unique<Results>();
    auto http = std::make_unique<HttpiOSInternal>(*results);
    http->setMaxRequests(2);
    http->start();
    std::vector<HttpiOSInternal::Future> futures;
    for (int i = 0; i < 3; ++i) {
        futures.push_back(
            http->performAsync(makeRequest("GET", server.url("/hold?id=" + std::to_string(i)))));
    }
    EXPECT_EQ(heldAfter(server, 2).size(), 2u);
    // Returns with the thread stopped. The promises are kept by Results, so the futures are
    // neither fulfilled nor broken yet, for the two open transfers as for the waiting one.
    http.reset();
    for (const auto& future : futures) {
        EXPECT_EQ(future.wait_for(0s), std::future_status::timeout);
    }
    EXPECT_EQ(results->getPendingCount(), 3u);
    // Destroying an unfulfilled promise stores broken_promise in its shared state, so the futures
    // become ready at once and get throws.
    results.reset();
    for (const auto& future : futures) {
        ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
        try {
            static_cast<void>(future.get());
            ADD_FAILURE() << "a result after destruction";
        } catch (const std::future_error& error) {
            EXPECT_EQ(error.code(), std::future_errc::broken_promise);
        }
    }
}

TEST(HttpQueueTest, DestroyingBeforeStartOrWhileIdle) {
    Results results;
    {
        // The destructor has to cope with a thread that was never started. The request is not
        // sent, so it does not matter whether anything listens on port 9.
        HttpiOSInternal neverStarted(results);
        static_cast<void>(neverStarted.performAsync(makeRequest("GET", "http://127.0.0.1:9/")));
    }
    {
        // This thread has no work to wake it; the destructor has to end it, or the block would
        // never finish.
        HttpiOSInternal idle(results);
        idle.start();
    }
    EXPECT_EQ(results.getPendingCount(), 1u);
}

}  // namespace
