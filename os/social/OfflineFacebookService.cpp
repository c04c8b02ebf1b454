/*
 * Answers the Facebook interface without a network. The registration constant passes the factory
 * on under the service's name, and the factory makes the service. Each request drops its arguments
 * and ends in fail, which opens a future on the inherited dispatch, sets the error result and
 * returns that future. No state is kept between calls, so requests may come in whatever order and
 * a login attempt changes nothing.
 */
#include "os/social/OfflineFacebookService.h"

#include <memory>

#include <boost/make_shared.hpp>

#include "platform/services/core/ServiceRegistry.h"

namespace os::social {

namespace {

namespace services = platform::services;

// The parameters are unnamed because this service needs no other service, adds no facet and reads
// no configuration.
std::unique_ptr<services::Service> createService(const services::ServiceMap& /*services*/,
                                                 services::FacetMap& /*facets*/,
                                                 const platform::serialization::JsonObject* /*params*/) {
    return std::make_unique<OfflineFacebookService>();
}

// A constant at namespace scope, so its constructor runs during static initialisation without a
// call from elsewhere in this file.
const services::ServiceFactoryRegistration kRegistration(platform::facebook::FacebookService::kServiceName,
                                                         &createService);

}  // namespace

// Makes a new empty person on each call, so the result is never null but two calls give different
// pointers.
boost::shared_ptr<const platform::facebook::Person> OfflineFacebookService::getMe() {
    return boost::make_shared<const platform::facebook::Person>();
}

// The id names the pending result in the dispatch and the future is the caller's end of it. The
// result is set before the return, so no later event is needed to complete a request.
OfflineFacebookService::Future OfflineFacebookService::fail() {
    auto [id, future] = getFutureDispatch().createFuture();
    (void)getFutureDispatch().setResult(id, platform::facebook::FacebookResponseCode_Error, false);
    return future;
}

OfflineFacebookService::Future OfflineFacebookService::requestLogin(bool /*allowLoginUI*/) {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestPublishFeedStory(
    const std::string& /*name*/, const std::string& /*link*/, const std::string& /*caption*/,
    const std::string& /*description*/, const std::string& /*pictureURL*/, bool /*quietly*/) {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestPublishFeedStoryToFriend(
    const std::string& /*friendId*/, const std::string& /*name*/, const std::string& /*link*/,
    const std::string& /*caption*/, const std::string& /*description*/, const std::string& /*pictureURL*/) {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestSendAppRequest(const std::string& /*message*/) {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestSendAppRequestToFriend(
    const std::string& /*friendId*/, const std::string& /*message*/) {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestExecuteOpenGraphAction(
    const std::string& /*action*/, const std::map<std::string, std::string>& /*parameters*/) {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestFriendsList() {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestFacebookPhoto(const std::string& /*friendId*/) {
    return fail();
}
// The score is dropped, so a later requestLoadScore fails rather than giving it back.
OfflineFacebookService::Future OfflineFacebookService::requestPostScore(int /*score*/) {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestLoadScore() {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestFriendScores() {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestDeleteScore() {
    return fail();
}
OfflineFacebookService::Future OfflineFacebookService::requestDeleteAllScores() {
    return fail();
}

}  // namespace os::social
