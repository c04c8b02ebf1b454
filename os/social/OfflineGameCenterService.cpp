/*
 * Answers the Game Center interface without a network. The requests end in complete, which makes a
 * future and sets the given code with the value false before returning it. Leaderboard scopes are
 * checked first, so a wrong argument is told apart from the missing network. The two display
 * methods have no future to report through and print a warning instead. The one piece of state is
 * the local player, made on first use.
 */
#include "os/social/OfflineGameCenterService.h"

#include <memory>

#include <boost/make_shared.hpp>

#include "engine/core/dbg/Print.h"
#include "platform/services/core/ServiceRegistry.h"

namespace os::social {

namespace {

namespace services = platform::services;
using platform::gamekit::RequestResponseCode_GameCenterError;

std::unique_ptr<services::Service> createService(const services::ServiceMap& /*services*/,
                                                 services::FacetMap& /*facets*/,
                                                 const platform::serialization::JsonObject* /*params*/) {
    return std::make_unique<OfflineGameCenterService>();
}

// Its constructor runs during static initialisation and receives the factory together with the
// service's name.
const services::ServiceFactoryRegistration kRegistration(platform::gamekit::GameCenterService::kServiceName,
                                                         &createService);

}  // namespace

// Makes the player on the first call and keeps it, so later calls give the same pointer.
boost::shared_ptr<const platform::gamekit::Person> OfflineGameCenterService::getMe() {
    if (!m_me) {
        m_me = boost::make_shared<const platform::gamekit::Person>();
    }
    return m_me;
}

OfflineGameCenterService::Future OfflineGameCenterService::complete(int code) {
    auto [id, future] = getFutureDispatch().createFuture();
    (void)getFutureDispatch().setResult(id, code, false);
    return future;
}

OfflineGameCenterService::Future OfflineGameCenterService::requestLogin() {
    return complete(RequestResponseCode_GameCenterError);
}

OfflineGameCenterService::Future OfflineGameCenterService::postScore(std::int64_t /*score*/,
                                                                     const std::string& /*leaderboardId*/) {
    return complete(RequestResponseCode_GameCenterError);
}

// The range and the leaderboard id are not checked. Today with Friends gives the Game Center
// error, while a time scope above AllTime gives InvalidParameter whatever the player scope is.
OfflineGameCenterService::Future OfflineGameCenterService::requestLeaderboardScores(
    int timeScope, int playerScope, std::pair<int, int> /*range*/, const std::string& /*leaderboardId*/) {
    // Both ends are inclusive, which relies on the scope constants being numbered in one unbroken
    // run.
    const bool valid = timeScope >= platform::gamekit::LeaderboardScoresTimeScope_Today &&
                       timeScope <= platform::gamekit::LeaderboardScoresTimeScope_AllTime &&
                       playerScope >= platform::gamekit::LeaderboardPlayerScope_Global &&
                       playerScope <= platform::gamekit::LeaderboardPlayerScope_Friends;
    return complete(valid ? RequestResponseCode_GameCenterError
                          : platform::gamekit::RequestResponseCode_InvalidParameter);
}

// The id goes through c_str because %s takes a C string, not a std::string.
void OfflineGameCenterService::displayLeaderboardsUI(const std::string& leaderboardId) {
    dbg::print(
        "OfflineGameCenterService::displayLeaderboardsUI - WARNING - the leaderboard '%s' is not shown: "
        "the game network is offline",
        leaderboardId.c_str());
}

OfflineGameCenterService::Future OfflineGameCenterService::requestReportCompletion(
    double /*completion*/, const std::string& /*achievementId*/) {
    return complete(RequestResponseCode_GameCenterError);
}

void OfflineGameCenterService::displayAchievementsUI() {
    dbg::print(
        "OfflineGameCenterService::displayAchievementsUI - WARNING - the achievements are not shown: "
        "the game network is offline");
}

OfflineGameCenterService::Future OfflineGameCenterService::requestFriendsList() {
    return complete(RequestResponseCode_GameCenterError);
}

}  // namespace os::social
