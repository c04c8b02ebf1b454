#pragma once
// The service "gamecenter" of this build: a game network that is never reached. The local player is
// not authenticated (getMe gives a player of the provider "gamecenter" without an id), requests
// complete with RequestResponseCode_GameCenterError and false (a leaderboard request with a scope out
// of range with RequestResponseCode_InvalidParameter, as the network would), no achievement has any
// completion, and the network's screens are not shown (said once per call in the diagnostics).

#include "platform/gamekit/GameCenterService.h"

namespace os::social {

class OfflineGameCenterService final : public platform::gamekit::GameCenterService {
public:
    using GameCenterService::postScore;
    using GameCenterService::requestFriendsList;
    using GameCenterService::requestLeaderboardScores;
    using GameCenterService::requestLogin;
    using GameCenterService::requestReportCompletion;

    [[nodiscard]] bool isLoggedIn() override { return false; }
    [[nodiscard]] boost::shared_ptr<const platform::gamekit::Person> getMe() override;

    [[nodiscard]] Future requestLogin() override;
    [[nodiscard]] Future postScore(std::int64_t score, const std::string& leaderboardId) override;
    [[nodiscard]] Future requestLeaderboardScores(int timeScope, int playerScope, std::pair<int, int> range,
                                                  const std::string& leaderboardId) override;
    void displayLeaderboardsUI(const std::string& leaderboardId) override;
    [[nodiscard]] Future requestReportCompletion(double completion,
                                                 const std::string& achievementId) override;
    [[nodiscard]] double getCompletionForAchievement(const std::string& /*achievementId*/) override {
        return 0.0;
    }
    void displayAchievementsUI() override;
    [[nodiscard]] Future requestFriendsList() override;

private:
    [[nodiscard]] Future complete(int code);

    boost::shared_ptr<const platform::gamekit::Person> m_me;
};

}  // namespace os::social
