#pragma once
// HTTP requests as callers build them and hand them to the HTTP service once.
//
// A request is performed at most once. From the moment the service takes it, its content (headers,
// query parameters, body, form fields) no longer changes: the content setters then do nothing.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

class HttpRequest {
public:
    HttpRequest() = default;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    virtual ~HttpRequest() = default;

    // An empty value removes the header. Names are case-sensitive keys here; the transfer treats
    // names that differ only in case as one field, the later in name order winning.
    virtual void setHeader(const std::string& name, const std::string& value) = 0;
    virtual void setContentType(const std::string& value) = 0;
    // An empty value removes the parameter.
    virtual void setQueryParameter(const std::string& name, const std::string& value) = 0;
    // A length of 0 empties the body.
    virtual void setBody(const unsigned char* data, std::size_t length) = 0;
    virtual void setBody(const std::string& body) = 0;
    // Form fields are sent as a multipart/form-data body by POST and PUT requests without a body.
    // A field with an empty value, or a file without bytes, is not added.
    virtual void addFormField(const std::string& name, const std::string& value) = 0;
    virtual void addFormFile(const std::string& name, const std::string& filename,
                             const std::vector<unsigned char>& data) = 0;
    virtual void addFormFile(const std::string& name, const std::string& filename, const unsigned char* data,
                             std::size_t length) = 0;
    // Seconds without progress after which the transfer fails.
    virtual void setTimeout(unsigned seconds) = 0;
    // Among requests waiting for the HTTP thread, higher priorities are taken first.
    virtual void setPriority(int priority) = 0;
};

namespace detail {

struct FormField {
    std::string name;
    std::string filename;  // empty for a plain field
    std::string value;
    std::vector<unsigned char> data;
};

class HttpRequestImpl final : public HttpRequest {
public:
    using Headers = std::map<std::string, std::string>;

    HttpRequestImpl(const std::string& method, const std::string& url);

    void setHeader(const std::string& name, const std::string& value) override;
    void setContentType(const std::string& value) override;
    void setQueryParameter(const std::string& name, const std::string& value) override;
    void setBody(const unsigned char* data, std::size_t length) override;
    void setBody(const std::string& body) override;
    void addFormField(const std::string& name, const std::string& value) override;
    void addFormFile(const std::string& name, const std::string& filename,
                     const std::vector<unsigned char>& data) override;
    void addFormFile(const std::string& name, const std::string& filename, const unsigned char* data,
                     std::size_t length) override;
    void setTimeout(unsigned seconds) override { m_timeout = seconds; }
    void setPriority(int priority) override { m_priority = priority; }

    // Marks the request performed and fixes its full URL.
    void prepare();

    [[nodiscard]] bool isPerformed() const { return m_performed; }
    [[nodiscard]] int getPriority() const { return m_priority; }
    [[nodiscard]] unsigned getTimeout() const { return m_timeout; }
    [[nodiscard]] const std::string& getMethod() const { return m_method; }
    [[nodiscard]] const std::string& getUrl() const { return m_url; }
    // Empty until the request is performed.
    [[nodiscard]] const std::string& getFullUrl() const { return m_full_url; }
    [[nodiscard]] const Headers& getHeaders() const { return m_headers; }
    [[nodiscard]] const std::map<std::string, std::string>& getQueryParameters() const { return m_query; }
    [[nodiscard]] const std::vector<unsigned char>& getBody() const { return m_body; }
    [[nodiscard]] const std::vector<FormField>& getFormFields() const { return m_form_fields; }

private:
    bool m_performed = false;
    int m_priority = 50;
    unsigned m_timeout = 60;
    std::vector<unsigned char> m_body;
    std::vector<FormField> m_form_fields;
    std::string m_method;
    std::string m_url;
    std::string m_full_url;
    Headers m_headers;
    std::map<std::string, std::string> m_query;
};

// RFC 3986 percent-encoding: the unreserved bytes stay, every other byte becomes "%XX".
[[nodiscard]] std::string percentEncode(std::string_view text);

}  // namespace detail
}  // namespace platform::http
