/*
 * Registers a Twitter service under its name and fails each tweet at once, without a network.
 */
#include "os/social/OfflineTwitterService.h"

#include <memory>

#include "platform/services/core/ServiceRegistry.h"

namespace os::social {

namespace {

namespace services = platform::services;

std::unique_ptr<services::Service> createService(const services::ServiceMap& /*services*/,
                                                 services::FacetMap& /*facets*/,
                                                 const platform::serialization::JsonObject* /*params*/) {
    return std::make_unique<OfflineTwitterService>();
}

const services::ServiceFactoryRegistration kRegistration(platform::twitter::TwitterService::kServiceName,
                                                         &createService);

}  // namespace

// The message is not looked at, so an empty one ends the same way. The result is set before the
// future is returned, so no later event has to complete it.
OfflineTwitterService::Future OfflineTwitterService::tweet(const std::string& /*message*/) {
    auto [id, future] = getFutureDispatch().createFuture();
    (void)getFutureDispatch().setResult(id, platform::twitter::TwitterResponseCode_CannotTweet, false);
    return future;
}

}  // namespace os::social
