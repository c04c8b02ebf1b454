/*
 * Collects the answer of a transfer, its headers by exact name and its body in a buffer that grows
 * in whole steps.
 */
#include "platform/http/HttpResponse.h"

#include <cstring>

namespace platform::http::detail {

namespace {
constexpr std::size_t kBodyStep = 8192;
}

void HttpResponseImpl::setHeader(const std::string& name, const std::string& value) {
    if (value.empty()) {
        m_headers.erase(name);
    } else {
        m_headers[name] = value;
    }
}

void HttpResponseImpl::appendData(const unsigned char* data, std::size_t length) {
    if (length == 0) {
        return;
    }
    const std::size_t room = m_body.size() - m_received;
    if (room < length) {
        const std::size_t missing = length - room;
        // Rounds up to whole steps: 10000 bytes into an empty body make it 16384 long, leaving
        // room for 6384 more before it grows again.
        m_body.resize(m_body.size() + (missing + kBodyStep - 1) / kBodyStep * kBodyStep);
    }
    std::memcpy(m_body.data() + m_received, data, length);
    m_received += length;
}

void HttpResponseImpl::finishBody() {
    m_body.resize(m_received);
}

}  // namespace platform::http::detail
