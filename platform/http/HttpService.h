#pragma once
// The service "http": HTTP requests carried out on a thread of the service's own, at most a few at a
// time, with their results handed back as shared futures or as callbacks on the main thread.
//
// A result's code is the HTTP status of the answer, a negative error code of the URL-loading system
// when the transfer failed (HttpResultCode), or 503 when the request was never started; its payload
// always holds the response, with whatever was received.

#include <memory>
#include <string>

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"
#include "platform/services/core/AsyncService.h"

namespace platform::http {

class HttpService : public services::AsyncService<HttpPayload> {
public:
    static constexpr const char* kServiceName = "http";

    [[nodiscard]] virtual std::shared_ptr<HttpRequest> createRequest(const std::string& method,
                                                                     const std::string& url) = 0;
    // Hands the request over; an empty future when it was performed before.
    [[nodiscard]] virtual Future performAsync(const std::shared_ptr<HttpRequest>& request) = 0;
    // The callback id, or 0 (and the callback never runs) when the request was performed before.
    virtual unsigned perform(const std::shared_ptr<HttpRequest>& request, const Callback& callback) = 0;
    // The number of transfers that may run at once, 3 at start. A raised limit takes effect when the
    // next request arrives or ends; a lowered one stops no running transfer.
    virtual void setMaxRequests(unsigned n) = 0;
};

}  // namespace platform::http
