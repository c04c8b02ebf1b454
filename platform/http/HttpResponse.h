#pragma once
// HTTP responses as the HTTP service fills them while a transfer runs and hands them back as the
// payload of a request's result.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform::http {

class HttpResponse {
public:
    HttpResponse() = default;
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;
    virtual ~HttpResponse() = default;

    // The HTTP status, a negative error code of the transfer, or 503 for a request never started.
    [[nodiscard]] virtual int getStatusCode() const = 0;
    [[nodiscard]] virtual const std::vector<unsigned char>& getBody() const = 0;
    [[nodiscard]] virtual const std::map<std::string, std::string>& getHeaders() const = 0;
};

// What an HTTP result carries beside its code.
using HttpPayload = std::variant<std::shared_ptr<HttpResponse>>;

// Result codes of requests that got no HTTP status: the negative error codes of the URL-loading
// system for transfers that failed, and 503 for a request that was never started.
enum HttpResultCode : int {
    HttpNotStarted = 503,
    UrlErrorUnknown = -1,
    UrlErrorBadURL = -1000,
    UrlErrorTimedOut = -1001,
    UrlErrorUnsupportedURL = -1002,
    UrlErrorCannotFindHost = -1003,
    UrlErrorCannotConnectToHost = -1004,
    UrlErrorNetworkConnectionLost = -1005,
    UrlErrorHTTPTooManyRedirects = -1007,
    UrlErrorCannotDecodeContentData = -1016,
    UrlErrorCannotParseResponse = -1017,
    UrlErrorSecureConnectionFailed = -1200,
    UrlErrorServerCertificateUntrusted = -1202,
};

namespace detail {

class HttpResponseImpl final : public HttpResponse {
public:
    [[nodiscard]] int getStatusCode() const override { return m_status_code; }
    [[nodiscard]] const std::vector<unsigned char>& getBody() const override { return m_body; }
    [[nodiscard]] const std::map<std::string, std::string>& getHeaders() const override { return m_headers; }

    void setStatusCode(int code) { m_status_code = code; }
    void clearHeaders() { m_headers.clear(); }
    // An empty value removes the header.
    void setHeader(const std::string& name, const std::string& value);
    // Copies the bytes after those received so far. The body grows in steps of 8192 bytes, so it runs
    // ahead of the received count until finishBody cuts it to size.
    void appendData(const unsigned char* data, std::size_t length);
    void finishBody();

    [[nodiscard]] std::size_t getReceived() const { return m_received; }

private:
    std::size_t m_received = 0;
    int m_status_code = 0;
    std::map<std::string, std::string> m_headers;
    std::vector<unsigned char> m_body;
};

}  // namespace detail
}  // namespace platform::http
