/*
 * Carries out HTTP requests with libcurl's multi interface on a single thread. performAsync
 * freezes a request, puts it in a pending queue and posts a note; the thread wakes, takes the
 * request and either starts a transfer or keeps it waiting while the limit is reached. libcurl's
 * callbacks fill the response, and a finished, failed or timed-out transfer completes its future,
 * frees its place and lets waiting requests start. Other threads touch only the pending queue and
 * the posts, each under its own mutex, and the wake-up call.
 */
#include "platform/http/HttpiOSInternal.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <curl/curl.h>

#include "engine/core/dbg/Print.h"
#include "platform/http/MultiPartHelper.h"

namespace platform::http {
namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

// Ample for every ordinary redirect chain, and the bound after which a loop is reported.
constexpr long kMaxRedirects = 16;
// The HTTP thread sleeps this long when nothing is due; posted calls and transfers wake it earlier.
constexpr int kIdleWaitMilliseconds = 100000;

// Maps libcurl's many results onto the few codes callers know. A callback that refuses its data
// ends the transfer with CURLE_WRITE_ERROR, which has no case here and so becomes -1.
[[nodiscard]] int urlErrorOf(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return UrlErrorTimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return UrlErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return UrlErrorCannotConnectToHost;
        // In this group the exchange broke off after a connection had been made, or ended before
        // the whole answer was there.
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return UrlErrorNetworkConnectionLost;
        case CURLE_TOO_MANY_REDIRECTS:
            return UrlErrorHTTPTooManyRedirects;
        // Only http and https are ever asked for, so an unsupported protocol is an answer that is
        // not HTTP (or a redirect elsewhere).
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
            return UrlErrorCannotParseResponse;
        case CURLE_URL_MALFORMAT:
            return UrlErrorBadURL;
        case CURLE_BAD_CONTENT_ENCODING:
            return UrlErrorCannotDecodeContentData;
        // A certificate that was received but failed its check is kept apart from the other TLS
        // failures below.
        case CURLE_PEER_FAILED_VERIFICATION:
            return UrlErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return UrlErrorSecureConnectionFailed;
        default:
            return UrlErrorUnknown;
    }
}

// Folds only the ASCII letters, so the result does not depend on the locale; texts of different
// length are never equal.
[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Characters that would end a header line, or end it early for a transport of C strings.
[[nodiscard]] bool breaksHeaderLine(std::string_view text) {
    // The explicit length 3 keeps the zero byte in the set; a view made from the bare literal
    // would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Also strips the line end that libcurl leaves on header lines, so " text/html\r\n" gives
// "text/html". The result points into the argument's storage and must not outlive it.
[[nodiscard]] std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The fields of one request as the transfer sends them: names that differ only in case are one field,
// a later value replacing an earlier one.
class HeaderFields {
public:
    // The first spelling and position stay. The request's map sorts "Accept" before "accept", so
    // both together send one field "Accept" with the value of the second.
    void set(const std::string& name, const std::string& value) {
        for (auto& field : m_fields) {
            if (equalsIgnoringCase(field.first, name)) {
                field.second = value;
                return;
            }
        }
        m_fields.emplace_back(name, value);
    }
    [[nodiscard]] bool contains(std::string_view name) const {
        return std::ranges::any_of(m_fields,
                                   [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
    }
    [[nodiscard]] bool breaksLines() const {
        return std::ranges::any_of(m_fields, [](const auto& field) {
            return breaksHeaderLine(field.first) || breaksHeaderLine(field.second);
        });
    }
    // Null when a line cannot be made.
    [[nodiscard]] curl_slist* makeList() const {
        // The caller owns the list. No fields at all would also give null, which configure rules
        // out by making sure there is an "Expect" field.
        curl_slist* list = nullptr;
        for (const auto& [name, value] : m_fields) {
            std::string line = name;
            line += ": ";
            line += value;
            // libcurl copies the line. On failure it leaves the old list as it was, so that list
            // has to be freed here.
            curl_slist* const longer = curl_slist_append(list, line.c_str());
            if (longer == nullptr) {
                curl_slist_free_all(list);
                return nullptr;
            }
            list = longer;
        }
        return list;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

}  // namespace

// One transfer together with all the memory libcurl points into while it runs. Its own address is
// handed to libcurl as callback data, so it is neither copied nor moved and lives behind a
// unique_ptr.
class __RunningOperation {
public:
    __RunningOperation(__HttpBridge& bridge, std::shared_ptr<HttpiOSWorkUnit> unit)
        : m_bridge(bridge), m_work_unit(std::move(unit)), m_last_activity(Clock::now()) {}
    __RunningOperation(const __RunningOperation&) = delete;
    __RunningOperation& operator=(const __RunningOperation&) = delete;
    // The connection goes first: it may still point at the header list and the body.
    ~__RunningOperation() {
        if (m_connection != nullptr) {
            curl_easy_cleanup(m_connection);
        }
        curl_slist_free_all(m_headers);
    }

    // Moves on with each sign of activity: with a timeout of 60 and the last activity at second
    // 10, it is second 70. A timeout of 0 means no limit, so callers test for that first.
    [[nodiscard]] Clock::time_point deadline() const {
        return m_last_activity + std::chrono::seconds(m_work_unit->timeout);
    }

    __HttpBridge& m_bridge;
    CURL* m_connection = nullptr;
    std::shared_ptr<HttpiOSWorkUnit> m_work_unit;
    curl_slist* m_headers = nullptr;
    std::vector<unsigned char> m_body;  // the bytes sent, the transfer's own copy
    std::string m_last_header;          // name of the last header field, which a folded line continues
    Clock::time_point m_last_activity;
    // The byte counts last reported, kept to tell real progress from a mere repeat of the progress
    // callback.
    curl_off_t m_downloaded = 0;
    curl_off_t m_uploaded = 0;
};

// The HTTP thread's side: the waiting list, the running transfers and the connection events. Everything
// here is touched only on the HTTP thread once it runs.
class __HttpBridge {
public:
    explicit __HttpBridge(HttpiOSInternal& service) : m_service(service), m_multi(curl_multi_init()) {}
    __HttpBridge(const __HttpBridge&) = delete;
    __HttpBridge& operator=(const __HttpBridge&) = delete;
    ~__HttpBridge() {
        // libcurl wants transfers taken out of the multi handle before they are cleaned up, and
        // the multi handle cleaned up last. Units still running or waiting are dropped without a
        // result.
        for (const auto& operation : m_running_operations) {
            curl_multi_remove_handle(m_multi, operation->m_connection);
        }
        m_running_operations.clear();
        if (m_multi != nullptr) {
            curl_multi_cleanup(m_multi);
        }
    }

    [[nodiscard]] bool isUsable() const { return m_multi != nullptr; }
    // Any thread: makes the HTTP thread look at its posted calls.
    void wakeUp() const {
        // libcurl allows this call from other threads. A wake-up that comes between two polls ends
        // the next one, so a post made just before the thread goes to sleep is not missed.
        if (m_multi != nullptr) {
            curl_multi_wakeup(m_multi);
        }
    }

    void threadRun();
    void requestReady();
    void setMaxRequests(unsigned n);
    void handleQueuedRequests();
    void processOp(const std::shared_ptr<HttpiOSWorkUnit>& unit);
    [[nodiscard]] __RunningOperation* operationForConnection(CURL* connection) const;

    void connectionDidReceiveResponse(__RunningOperation& operation, int status);
    void connectionDidReceiveHeaderLine(__RunningOperation& operation, std::string_view line);
    void connectionDidReceiveData(__RunningOperation& operation, const unsigned char* data,
                                  std::size_t length);
    void connectionDidFailWithError(__RunningOperation& operation, int code);
    void connectionDidFinishLoading(__RunningOperation& operation);
    void connectionDidProgress(__RunningOperation& operation, curl_off_t downloaded, curl_off_t uploaded);

private:
    void runTransfers();
    void expireIdleTransfers();
    [[nodiscard]] int waitMilliseconds() const;
    void complete(HttpiOSWorkUnit& unit);
    void completeNotStarted(HttpiOSWorkUnit& unit);
    void removeOperation(__RunningOperation& operation);
    [[nodiscard]] bool configure(__RunningOperation& operation);

    // Units that found no free place, started in the order in which they were taken from the
    // pending queue; priority no longer plays a part here.
    std::list<std::shared_ptr<HttpiOSWorkUnit>> m_queued_ops;
    // Held by pointer, so that the addresses libcurl knows stay valid when the vector grows or
    // closes a gap.
    std::vector<std::unique_ptr<__RunningOperation>> m_running_operations;
    MultiPartHelper m_multi_part_helper;
    unsigned m_max_requests = 3;
    HttpiOSInternal& m_service;
    CURLM* m_multi;
};

namespace {

// Runs inside curl_multi_perform with one whole header line, which has no terminating zero. An
// exception must not pass through libcurl's C code, so running out of memory becomes a short
// count.
std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* userData) {
    auto& operation = *static_cast<__RunningOperation*>(userData);
    try {
        operation.m_bridge.connectionDidReceiveHeaderLine(operation, std::string_view(buffer, size * count));
    } catch (const std::bad_alloc&) {
        return 0;  // fails the transfer
    }
    return size * count;
}

// Returning fewer bytes than were offered makes libcurl fail the transfer, here when the body
// cannot grow.
std::size_t onData(char* buffer, std::size_t size, std::size_t count, void* userData) {
    auto& operation = *static_cast<__RunningOperation*>(userData);
    try {
        operation.m_bridge.connectionDidReceiveData(operation, reinterpret_cast<const unsigned char*>(buffer),
                                                    size * count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return size * count;
}

// libcurl calls this even when nothing moves, so the call itself is no sign of progress. A result
// other than 0 would abort the transfer.
int onProgress(void* userData, curl_off_t /*downloadTotal*/, curl_off_t downloaded,
               curl_off_t /*uploadTotal*/, curl_off_t uploaded) {
    auto& operation = *static_cast<__RunningOperation*>(userData);
    operation.m_bridge.connectionDidProgress(operation, downloaded, uploaded);
    return 0;
}

}  // namespace

// Each round takes over the posts, carries them out, drives the transfers and sleeps until a
// socket, a timer, a wake-up or the nearest deadline. On stopping, posts not yet taken over are
// left undone.
void __HttpBridge::threadRun() {
    std::vector<HttpiOSInternal::Post> posts;
    for (;;) {
        {
            const std::lock_guard lock(m_service.m_post_mutex);
            if (m_service.m_stopping) {
                return;
            }
            // The lock covers just the swap, so other threads can post while the calls are carried
            // out, and the calls can take the pending queue's mutex without holding this one.
            posts.swap(m_service.m_posts);
        }
        for (const HttpiOSInternal::Post& call : posts) {
            switch (call.kind) {
                case HttpiOSInternal::Post::Kind::RequestReady:
                    requestReady();
                    break;
                case HttpiOSInternal::Post::Kind::SetMaxRequests:
                    setMaxRequests(call.value);
                    break;
            }
        }
        posts.clear();
        runTransfers();
        curl_multi_poll(m_multi, nullptr, 0, waitMilliseconds(), nullptr);
    }
}

// The post does not say which request it stands for; it takes whatever is on top. If requests of
// priority 50 and then 90 are pushed before the thread looks, the first post takes the 90 and the
// second the 50.
void __HttpBridge::requestReady() {
    const std::shared_ptr<HttpiOSWorkUnit> unit = m_service.takePending();
    if (unit == nullptr) {
        return;
    }
    // With a limit of 0 this is never true, and each request waits until the limit is raised.
    if (m_running_operations.size() < m_max_requests) {
        processOp(unit);
    } else {
        m_queued_ops.push_back(unit);
    }
}

void __HttpBridge::setMaxRequests(unsigned n) {
    m_max_requests = n;
    // Idle connections kept for reuse count too: the transfers never hold more than the limit open.
    if (n > 0) {
        // libcurl reads 0 as "no limit", so a limit of 0 is not passed on; the waiting list alone
        // then holds requests back.
        curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(n));
    }
}

// Fills all free places, not just one, because the limit may have risen. A request that cannot
// start takes no place, so the loop goes on to the next.
void __HttpBridge::handleQueuedRequests() {
    while (!m_queued_ops.empty() && m_running_operations.size() < m_max_requests) {
        const std::shared_ptr<HttpiOSWorkUnit> unit = m_queued_ops.front();
        m_queued_ops.pop_front();
        processOp(unit);
    }
}

// Sets up the connection from the frozen request. On false the caller answers 503 and destroys the
// operation, which frees whatever was set up by then.
bool __HttpBridge::configure(__RunningOperation& operation) {
    const HttpRequestImpl& request = *operation.m_work_unit->request;
    CURL* const connection = operation.m_connection;
    const std::string& method = request.getMethod();

    HeaderFields fields;
    for (const auto& [name, value] : request.getHeaders()) {
        fields.set(name, value);
    }
    if (method == "POST" || method == "PUT") {
        if (!request.getBody().empty()) {
            // libcurl does not copy POSTFIELDS, so the bytes must stay in place until the transfer
            // ends. A body set by the caller takes precedence over form fields.
            operation.m_body = request.getBody();
        } else if (!request.getFormFields().empty()) {
            const std::string boundary = m_multi_part_helper.makeBoundary();
            // Replaces a content type set by the caller in whatever spelling, since the receiver
            // can split the body only with this boundary.
            fields.set("Content-Type", "multipart/form-data; boundary=" + boundary);
            if (m_multi_part_helper.buildBody(request.getFormFields(), boundary, operation.m_body) < 0) {
                dbg::print(
                    "HttpServiceiOS::processOp - WARNING - the form fields of a request to %s cannot form "
                    "a multipart body",
                    request.getUrl().c_str());
                return false;
            }
        }
        // The explicit size lets the body hold zero bytes; without it libcurl would measure the
        // body with strlen.
        curl_easy_setopt(connection, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(operation.m_body.size()));
        // The data pointer of an empty vector may be null, which does not give libcurl a body in
        // memory. The empty literal with size 0 sends a body of zero bytes.
        curl_easy_setopt(
            connection, CURLOPT_POSTFIELDS,
            operation.m_body.empty() ? "" : reinterpret_cast<const char*>(operation.m_body.data()));
        // POSTFIELDS has made this a POST; the option changes only the word in the request line
        // and keeps the way the body is sent.
        if (method == "PUT") {
            curl_easy_setopt(connection, CURLOPT_CUSTOMREQUEST, "PUT");
        }
    } else if (method == "GET") {
        curl_easy_setopt(connection, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // Tells libcurl that no body follows. With just the method word changed, it would wait for
        // the bytes that Content-Length announces.
        curl_easy_setopt(connection, CURLOPT_NOBODY, 1L);
    } else {
        // The method word goes into the request line and not into the fields, so it needs a check
        // of its own.
        if (breaksHeaderLine(method)) {
            dbg::print("HttpServiceiOS::processOp - WARNING - a request method holds a line break");
            return false;
        }
        curl_easy_setopt(connection, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // A value with a line break would smuggle further header lines, or a second request, in.
    if (fields.breaksLines()) {
        dbg::print("HttpServiceiOS::processOp - WARNING - a header of a request to %s holds a line break",
                   request.getUrl().c_str());
        return false;
    }
    // The server answers at once rather than after a wait for "100 Continue".
    if (!fields.contains("Expect")) {
        // libcurl takes a field without a value as an order to leave out the one it would add
        // itself. An "Expect" set by the caller is respected.
        fields.set("Expect", "");
    }
    operation.m_headers = fields.makeList();
    if (operation.m_headers == nullptr) {
        return false;
    }

    // The chain stops at the first option libcurl refuses. NOSIGNAL keeps libcurl from using
    // signals in a threaded program. The empty ACCEPT_ENCODING offers all encodings libcurl was
    // built with and has it decode them, so the body holds plain bytes. SUPPRESS_CONNECT_HEADERS
    // keeps a proxy's answer to CONNECT away from onHeader, which would take it for the server's.
    // NOPROGRESS must be 0, or onProgress would never run.
    const bool configured =
        curl_easy_setopt(connection, CURLOPT_URL, request.getFullUrl().c_str()) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_HTTPHEADER, operation.m_headers) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_PRIVATE, &operation) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_HEADERFUNCTION, &onHeader) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_HEADERDATA, &operation) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_WRITEFUNCTION, &onData) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_WRITEDATA, &operation) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_XFERINFOFUNCTION, &onProgress) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_XFERINFODATA, &operation) == CURLE_OK &&
        curl_easy_setopt(connection, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    return configured;
}

// Leaves the unit either running or completed with 503, so no caller has to look at a result.
void __HttpBridge::processOp(const std::shared_ptr<HttpiOSWorkUnit>& unit) {
    // A URL that does not parse makes no connection.
    CURLU* const url = curl_url();
    const bool parsed = url != nullptr &&
                        curl_url_set(url, CURLUPART_URL, unit->request->getFullUrl().c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(url);
    if (!parsed) {
        completeNotStarted(*unit);
        return;
    }

    auto operation = std::make_unique<__RunningOperation>(*this, unit);
    operation->m_connection = curl_easy_init();
    // Adding to the multi handle comes last, once all options are set. If a step fails, the
    // operation is still owned here alone and goes away on return.
    if (operation->m_connection == nullptr || !configure(*operation) ||
        curl_multi_add_handle(m_multi, operation->m_connection) != CURLM_OK) {
        completeNotStarted(*unit);
        return;
    }
    // The timeout counts from here, so time spent waiting for a free place does not use it up.
    operation->m_last_activity = Clock::now();
    m_running_operations.push_back(std::move(operation));
}

__RunningOperation* __HttpBridge::operationForConnection(CURL* connection) const {
    for (const auto& operation : m_running_operations) {
        if (operation->m_connection == connection) {
            return operation.get();
        }
    }
    return nullptr;
}

void __HttpBridge::connectionDidReceiveResponse(__RunningOperation& operation, int status) {
    HttpResponseImpl& response = *operation.m_work_unit->response;
    // Drops the fields of a redirect or an interim answer. Forgetting the last field as well keeps
    // a folded line from continuing one of the earlier block.
    response.clearHeaders();
    response.setStatusCode(status);
    operation.m_last_header.clear();
}

// Every response of a transfer (an interim 1xx answer, each redirect, the final answer) begins with its
// status line and replaces the status and headers of the one before.
void __HttpBridge::connectionDidReceiveHeaderLine(__RunningOperation& operation, std::string_view line) {
    operation.m_last_activity = Clock::now();
    HttpResponseImpl& response = *operation.m_work_unit->response;
    if (line.starts_with("HTTP/")) {
        const std::size_t space = line.find(' ');
        int status = 0;
        if (space != std::string_view::npos) {
            // Reads at most three digits after the first space: "HTTP/1.1 200 OK" has it at 8, and
            // positions 9 to 11 give 2, 20, 200. Without digits the status is 0.
            for (std::size_t i = space + 1;
                 i < line.size() && line[i] >= '0' && line[i] <= '9' && i < space + 4; ++i) {
                status = status * 10 + (line[i] - '0');
            }
        }
        connectionDidReceiveResponse(operation, status);
        return;
    }
    // A line that begins with a blank continues the field before it: "X-Note: a" followed by "  b"
    // gives "a b". It is never read as a field of its own, even if it holds a colon.
    if ((line.starts_with(' ') || line.starts_with('\t')) && !operation.m_last_header.empty()) {
        const std::string_view more = trimmed(line);
        const auto& headers = response.getHeaders();
        const auto found = headers.find(operation.m_last_header);
        if (!more.empty() && found != headers.end()) {
            response.setHeader(operation.m_last_header, found->second + " " + std::string(more));
        }
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        operation.m_last_header.clear();  // the empty line after a header block
        return;
    }
    // The first colon divides name and value, so further colons, as in a URL with a port, stay in
    // the value.
    const std::string name(trimmed(line.substr(0, colon)));
    const std::string_view value = trimmed(line.substr(colon + 1));
    // setHeader would take an empty value as a removal, so an empty repeat must not reach it.
    if (name.empty() || value.empty()) {
        return;
    }
    // Repeated fields join into one value, as HTTP allows; the first spelling of the name stays.
    for (const auto& [existing, joined] : response.getHeaders()) {
        if (equalsIgnoringCase(existing, name)) {
            const std::string key = existing;
            // "Vary: a" followed by "vary: b" leaves one field "Vary" with "a, b". The loop ends
            // right after this change to the map it walks.
            response.setHeader(key, joined + ", " + std::string(value));
            operation.m_last_header = key;
            return;
        }
    }
    response.setHeader(name, std::string(value));
    operation.m_last_header = name;
}

void __HttpBridge::connectionDidReceiveData(__RunningOperation& operation, const unsigned char* data,
                                            std::size_t length) {
    operation.m_last_activity = Clock::now();
    operation.m_work_unit->response->appendData(data, length);
}

void __HttpBridge::connectionDidProgress(__RunningOperation& operation, curl_off_t downloaded,
                                         curl_off_t uploaded) {
    // While a connection is being made both counts stay at 0, so that time runs against the
    // timeout. The test is for a difference, so a count that starts again from a lower value is
    // activity too.
    if (downloaded != operation.m_downloaded || uploaded != operation.m_uploaded) {
        operation.m_downloaded = downloaded;
        operation.m_uploaded = uploaded;
        operation.m_last_activity = Clock::now();
    }
}

// The error code replaces a status already received, while headers and partial body stay in the
// response. The order matters: complete needs the unit, removeOperation destroys the operation and
// frees its place, and only then can a waiting request start.
void __HttpBridge::connectionDidFailWithError(__RunningOperation& operation, int code) {
    operation.m_work_unit->response->setStatusCode(code);
    complete(*operation.m_work_unit);
    removeOperation(operation);
    handleQueuedRequests();
}

// The status line has already set the code, so an answer such as 404 ends here and not as a
// failure.
void __HttpBridge::connectionDidFinishLoading(__RunningOperation& operation) {
    complete(*operation.m_work_unit);
    removeOperation(operation);
    handleQueuedRequests();
}

void __HttpBridge::complete(HttpiOSWorkUnit& unit) {
    // Cut to size before the result is set, because from then on other threads may read the shared
    // response.
    unit.response->finishBody();
    const int code = unit.response->getStatusCode();
    // Each unit completes once, so its promise is always still pending here.
    static_cast<void>(m_service.m_results.setResult(unit.id, code, HttpPayload(unit.response)));
}

void __HttpBridge::completeNotStarted(HttpiOSWorkUnit& unit) {
    unit.response->setStatusCode(HttpNotStarted);
    complete(unit);
}

void __HttpBridge::removeOperation(__RunningOperation& operation) {
    const auto found = std::ranges::find_if(m_running_operations,
                                            [&](const auto& running) { return running.get() == &operation; });
    if (found == m_running_operations.end()) {
        return;
    }
    // Erasing destroys the operation and cleans up its connection, which libcurl wants out of the
    // multi handle first. The reference passed in is dangling afterwards.
    curl_multi_remove_handle(m_multi, operation.m_connection);
    m_running_operations.erase(found);
}

// curl_multi_perform does what can be done without blocking and runs the callbacks on the way; the
// finished transfers are then read from its message queue.
void __HttpBridge::runTransfers() {
    int running = 0;
    curl_multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* const message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The message does not outlive the removal of its transfer.
        CURL* const connection = message->easy_handle;
        const CURLcode result = message->data.result;
        __RunningOperation* const operation = operationForConnection(connection);
        if (operation == nullptr) {
            handleQueuedRequests();
        } else if (result == CURLE_OK) {
            connectionDidFinishLoading(*operation);
        } else {
            connectionDidFailWithError(*operation, urlErrorOf(result));
        }
    }
    // Comes after the messages, so a transfer that finished in this round is reported with its own
    // result and not as timed out.
    expireIdleTransfers();
}

// A transfer fails once it has made no progress for its timeout, whether it is connecting, sending or
// waiting for the answer; one that keeps moving may take as long as it needs.
void __HttpBridge::expireIdleTransfers() {
    // Taken once for the whole pass. A transfer started during the loop has a later last activity
    // and so a deadline beyond this time, which makes the restarts from 0 come to an end.
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < m_running_operations.size();) {
        __RunningOperation& operation = *m_running_operations[i];
        if (operation.m_work_unit->timeout > 0 && now >= operation.deadline()) {
            connectionDidFailWithError(operation, UrlErrorTimedOut);
            i = 0;  // completion may have started queued transfers in the freed places
        } else {
            ++i;
        }
    }
}

// The time to the nearest deadline, 0 if one has passed, and the idle wait if no running transfer
// has a timeout.
int __HttpBridge::waitMilliseconds() const {
    const Clock::time_point now = Clock::now();
    auto wait = std::chrono::milliseconds(kIdleWaitMilliseconds);
    for (const auto& operation : m_running_operations) {
        if (operation->m_work_unit->timeout > 0) {
            // Rounded up, so 1500.2 ms left gives 1501. Rounded down, the thread would wake just
            // before the deadline, find nothing expired and poll again with a wait of 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(operation->deadline() - now);
            wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
        }
    }
    return static_cast<int>(wait.count());
}

}  // namespace detail

HttpiOSInternal::HttpiOSInternal(Results& results) : m_results(results) {
    static std::once_flag curlReady;
    // curl_global_init concerns the whole process, so it runs once however many services are made,
    // and before the first multi handle.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_bridge = std::make_unique<detail::__HttpBridge>(*this);
    // A direct call instead of a post is possible here, since the HTTP thread does not run yet.
    m_bridge->setMaxRequests(3);
}

HttpiOSInternal::~HttpiOSInternal() {
    {
        const std::lock_guard lock(m_post_mutex);
        // Set before the wake-up, so that the woken thread finds it. The bridge goes only after
        // the join, because the thread runs inside it until then.
        m_stopping = true;
    }
    m_bridge->wakeUp();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_bridge.reset();
}

// A second call does nothing while the thread exists. Without a multi handle no thread is made,
// and performAsync answers on its own.
void HttpiOSInternal::start() {
    if (m_thread.joinable() || !m_bridge->isUsable()) {
        return;
    }
    m_thread = std::thread(&detail::__HttpBridge::threadRun, m_bridge.get());
}

HttpiOSInternal::Future HttpiOSInternal::performAsync(const std::shared_ptr<HttpRequest>& request) {
    const auto impl = std::dynamic_pointer_cast<detail::HttpRequestImpl>(request);
    // The cast also gives null for a null pointer or another implementation of HttpRequest; the
    // caller gets an empty future in each case.
    if (impl == nullptr || impl->isPerformed()) {
        return {};
    }
    // Before the unit is handed over, so that the HTTP thread finds the full URL and content that
    // no longer changes.
    impl->prepare();
    auto [id, future] = m_results.createFuture();
    auto unit = std::make_shared<detail::HttpiOSWorkUnit>();
    unit->id = id;
    unit->request = impl;
    unit->response = std::make_shared<detail::HttpResponseImpl>();
    // Copied because these two setters still work after prepare; a later change does not reach the
    // transfer or upset the order of the queue.
    unit->priority = impl->getPriority();
    unit->timeout = impl->getTimeout();
    // Without a transfer engine (libcurl could not make one) nothing can ever start.
    if (!m_bridge->isUsable()) {
        unit->response->setStatusCode(HttpNotStarted);
        // No thread runs in this case, so the result is set here and the future is ready when it
        // is returned.
        static_cast<void>(m_results.setResult(id, HttpNotStarted, HttpPayload(unit->response)));
        return future;
    }
    {
        const std::lock_guard lock(m_mutex);
        // Number and push share one lock, so serials follow the order in which requests enter the
        // queue.
        unit->serial = m_next_serial++;
        m_pending.push(std::move(unit));
        // Posted after the push, so that the note finds a unit to take. This takes the post mutex
        // while holding the queue's; the HTTP thread never holds both, so the two cannot block
        // each other.
        post(Post{Post::Kind::RequestReady, 0});
    }
    return future;
}

// Goes through the same list as new requests, so a limit set before a performAsync call on the
// same thread is in force when that request is looked at.
void HttpiOSInternal::setMaxRequests(unsigned n) {
    post(Post{Post::Kind::SetMaxRequests, n});
}

void HttpiOSInternal::post(const Post& call) {
    {
        const std::lock_guard lock(m_post_mutex);
        m_posts.push_back(call);
    }
    // Woken after the call is in the list; the other way round, the thread could look, find
    // nothing and sleep again.
    m_bridge->wakeUp();
}

std::shared_ptr<detail::HttpiOSWorkUnit> HttpiOSInternal::takePending() {
    const std::lock_guard lock(m_mutex);
    if (m_pending.empty()) {
        return nullptr;
    }
    // top gives a reference into the queue, so the pointer is copied before pop destroys the
    // element.
    std::shared_ptr<detail::HttpiOSWorkUnit> unit = m_pending.top();
    m_pending.pop();
    return unit;
}

}  // namespace platform::http
