#pragma once
// The HTTP service over libcurl. Its factory is registered under "http" and reads no parameters.

#include <memory>

#include "platform/http/HttpService.h"
#include "platform/http/HttpiOSInternal.h"

namespace platform::http {

class HttpServiceiOS final : public HttpService {
public:
    // Starts the HTTP thread.
    HttpServiceiOS();
    // Stops and joins the HTTP thread first; requests not completed by then never are, and their
    // futures break.
    ~HttpServiceiOS() override;

    [[nodiscard]] std::shared_ptr<HttpRequest> createRequest(const std::string& method,
                                                             const std::string& url) override;
    [[nodiscard]] Future performAsync(const std::shared_ptr<HttpRequest>& request) override;
    unsigned perform(const std::shared_ptr<HttpRequest>& request, const Callback& callback) override;
    void setMaxRequests(unsigned n) override;

    [[nodiscard]] unsigned getMaxRequests() const { return m_max_requests; }

private:
    unsigned m_max_requests = 3;
    std::unique_ptr<HttpiOSInternal> m_internal;
};

}  // namespace platform::http
