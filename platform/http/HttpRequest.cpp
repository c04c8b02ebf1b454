/*
 * Gathers what a request is to send and turns its URL and query parameters into the one address
 * the transfer uses. The constructor fixes method and URL, the setters collect headers,
 * parameters, body and form fields, and prepare closes the request. From then on each content
 * setter returns at once, so the HTTP thread can read the content without a lock. percentEncode
 * makes names and values fit for the query.
 */
#include "platform/http/HttpRequest.h"

#include <locale>

namespace platform::http::detail {

HttpRequestImpl::HttpRequestImpl(const std::string& method, const std::string& url) {
    const std::locale locale;
    m_method.reserve(method.size());
    for (const char c : method) {
        // The HTTP thread compares the method with upper-case words, so "post" has to become
        // "POST" here.
        m_method += std::toupper(c, locale);
    }
    // The lowered copy serves the scheme test alone; the URL keeps its own case, since paths may
    // depend on it.
    std::string lowered;
    lowered.reserve(url.size());
    for (const char c : url) {
        lowered += std::tolower(c, locale);
    }
    // Any other scheme is taken for part of a host name, and so is a host name beginning with "http".
    const bool hasScheme = lowered.starts_with("http:") || lowered.starts_with("https:");
    m_url = hasScheme ? url : "http://" + url;
}

void HttpRequestImpl::setHeader(const std::string& name, const std::string& value) {
    if (m_performed) {
        return;
    }
    if (value.empty()) {
        m_headers.erase(name);
    } else {
        m_headers[name] = value;
    }
}

void HttpRequestImpl::setContentType(const std::string& value) {
    setHeader("Content-Type", value);
}

void HttpRequestImpl::setQueryParameter(const std::string& name, const std::string& value) {
    if (m_performed) {
        return;
    }
    if (value.empty()) {
        m_query.erase(name);
    } else {
        m_query[name] = value;
    }
}

void HttpRequestImpl::setBody(const unsigned char* data, std::size_t length) {
    if (m_performed) {
        return;
    }
    if (length == 0 || data == nullptr) {
        m_body.clear();
    } else {
        m_body.assign(data, data + length);
    }
}

void HttpRequestImpl::setBody(const std::string& body) {
    // The size is passed along, so a body may hold zero bytes.
    setBody(reinterpret_cast<const unsigned char*>(body.data()), body.size());
}

void HttpRequestImpl::addFormField(const std::string& name, const std::string& value) {
    if (m_performed || value.empty()) {
        return;
    }
    // Fields keep the order of the calls, and a repeated name adds a second field instead of
    // replacing the first.
    m_form_fields.push_back(FormField{name, {}, value, {}});
}

void HttpRequestImpl::addFormFile(const std::string& name, const std::string& filename,
                                  const std::vector<unsigned char>& data) {
    addFormFile(name, filename, data.data(), data.size());
}

void HttpRequestImpl::addFormFile(const std::string& name, const std::string& filename,
                                  const unsigned char* data, std::size_t length) {
    if (m_performed || length == 0 || data == nullptr) {
        return;
    }
    m_form_fields.push_back(FormField{name, filename, {}, std::vector<unsigned char>(data, data + length)});
}

void HttpRequestImpl::prepare() {
    m_performed = true;
    m_full_url = m_url;
    if (m_query.empty()) {
        return;
    }
    // The parameters join a query already in the URL, and go before a fragment, which the transfer
    // would otherwise drop together with them.
    const std::size_t fragment = m_full_url.find('#');
    // With b set to "2 3", a URL ending in "/p?a=1#x" becomes "/p?a=1&b=2%203#x". Parameters
    // follow in the order of their names, because the map is sorted.
    std::string tail;
    if (fragment != std::string::npos) {
        tail = m_full_url.substr(fragment);
        m_full_url.erase(fragment);
    }
    char separator = '?';
    if (m_full_url.find('?') != std::string::npos) {
        // A zero separator means that none is needed before the first parameter, as after "/p?" or
        // "/p?a=1&".
        separator = m_full_url.ends_with('?') || m_full_url.ends_with('&') ? '\0' : '&';
    }
    for (const auto& [name, value] : m_query) {
        if (separator != '\0') {
            m_full_url += separator;
        }
        m_full_url += percentEncode(name);
        m_full_url += '=';
        m_full_url += percentEncode(value);
        separator = '&';
    }
    m_full_url += tail;
}

std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative above 0x7F, which would spoil the ranges and the table
        // index. As unsigned, 0x2F splits into 2 and 15 and gives "%2F".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace platform::http::detail
