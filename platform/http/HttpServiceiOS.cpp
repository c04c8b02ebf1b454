/*
 * Offers the HTTP service to the registry and passes its calls on to the object that owns the HTTP
 * thread. Futures come from the base class's dispatch, which that thread completes; callbacks are
 * attached to the same futures.
 */
#include "platform/http/HttpServiceiOS.h"

#include "platform/services/core/ServiceRegistry.h"

namespace platform::http {

namespace {

[[nodiscard]] std::unique_ptr<services::Service> createHttpService(
    const services::ServiceMap& /*services*/, services::FacetMap& /*facets*/,
    const serialization::JsonObject* /*params*/) {
    return std::make_unique<HttpServiceiOS>();
}

// Registers the factory while static objects are initialized, so it needs no call from elsewhere.
const services::ServiceFactoryRegistration kRegistration(HttpService::kServiceName, &createHttpService);

}  // namespace

HttpServiceiOS::HttpServiceiOS() : m_internal(std::make_unique<HttpiOSInternal>(getFutureDispatch())) {
    m_internal->start();
}

HttpServiceiOS::~HttpServiceiOS() {
    // The thread completes futures through the base class's dispatch, so it has to end before the
    // base is destroyed.
    m_internal.reset();
}

std::shared_ptr<HttpRequest> HttpServiceiOS::createRequest(const std::string& method,
                                                           const std::string& url) {
    return std::make_shared<detail::HttpRequestImpl>(method, url);
}

HttpServiceiOS::Future HttpServiceiOS::performAsync(const std::shared_ptr<HttpRequest>& request) {
    return m_internal->performAsync(request);
}

unsigned HttpServiceiOS::perform(const std::shared_ptr<HttpRequest>& request, const Callback& callback) {
    return getCallbackDispatch().addCallback(performAsync(request), callback);
}

void HttpServiceiOS::setMaxRequests(unsigned n) {
    // A copy for getMaxRequests; the limit in force belongs to the HTTP thread, which takes it
    // over later.
    m_max_requests = n;
    m_internal->setMaxRequests(n);
}

}  // namespace platform::http
