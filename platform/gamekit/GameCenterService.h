#pragma once
// The service "gamecenter": the game network. Codes: 0 success, 1 the network failed or refused the
// request, 2 an invalid parameter.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/gamekit/Person.h"
#include "platform/services/core/AsyncService.h"
#include "platform/social/FriendScore.h"

namespace platform::gamekit {

using GameCenterResponseVariant = std::variant<bool, std::pair<std::string, std::vector<std::uint8_t>>,
                                               std::vector<boost::shared_ptr<const Person>>,
                                               std::vector<boost::shared_ptr<const social::FriendScore>>>;

enum RequestResponseCode : int {
    RequestResponseCode_Success = 0,
    RequestResponseCode_GameCenterError = 1,
    RequestResponseCode_InvalidParameter = 2,
};

enum LeaderboardScoresTimeScope : int {
    LeaderboardScoresTimeScope_Today = 0,
    LeaderboardScoresTimeScope_Week = 1,
    LeaderboardScoresTimeScope_AllTime = 2,
};

enum LeaderboardPlayerScope : int {
    LeaderboardPlayerScope_Global = 0,
    LeaderboardPlayerScope_Friends = 1,
};

// Names the script class of the service's results.
struct GameCenterResponse {};

class GameCenterService : public services::AsyncService<GameCenterResponseVariant> {
public:
    static constexpr const char* kServiceName = "gamecenter";

    [[nodiscard]] virtual bool isLoggedIn() = 0;
    // The local player, made on the first call and kept.
    [[nodiscard]] virtual boost::shared_ptr<const Person> getMe() = 0;

    // Completes with true when the login succeeded.
    [[nodiscard]] virtual Future requestLogin() = 0;
    // Completes with true when the score was posted.
    [[nodiscard]] virtual Future postScore(std::int64_t score, const std::string& leaderboardId) = 0;
    // A time scope above 2 or a player scope above 1 completes with 2; success with the scores
    // (alternative 3), failure with 1 and false. The range is (first rank, count).
    [[nodiscard]] virtual Future requestLeaderboardScores(int timeScope, int playerScope,
                                                          std::pair<int, int> range,
                                                          const std::string& leaderboardId) = 0;
    virtual void displayLeaderboardsUI(const std::string& leaderboardId) = 0;
    // Completes with true when the report succeeded.
    [[nodiscard]] virtual Future requestReportCompletion(double completion,
                                                         const std::string& achievementId) = 0;
    [[nodiscard]] virtual double getCompletionForAchievement(const std::string& achievementId) = 0;
    virtual void displayAchievementsUI() = 0;
    // Completes with the friends (alternative 2).
    [[nodiscard]] virtual Future requestFriendsList() = 0;

    unsigned requestLogin(const Callback& callback) { return add(requestLogin(), callback); }
    unsigned postScore(std::int64_t score, const std::string& leaderboardId, const Callback& callback) {
        return add(postScore(score, leaderboardId), callback);
    }
    unsigned requestLeaderboardScores(int timeScope, int playerScope, std::pair<int, int> range,
                                      const std::string& leaderboardId, const Callback& callback) {
        return add(requestLeaderboardScores(timeScope, playerScope, range, leaderboardId), callback);
    }
    unsigned requestReportCompletion(double completion, const std::string& achievementId,
                                     const Callback& callback) {
        return add(requestReportCompletion(completion, achievementId), callback);
    }
    unsigned requestFriendsList(const Callback& callback) { return add(requestFriendsList(), callback); }

private:
    unsigned add(const Future& future, const Callback& callback) {
        return getCallbackDispatch().addCallback(future, callback);
    }
};

}  // namespace platform::gamekit
