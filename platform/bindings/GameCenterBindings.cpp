/*
 * Puts the game network service in reach of Lua as script classes and tables of constants. Free
 * functions stand between the script and GameCenterService where a call needs a completion or a
 * converted value. A request passes through such a function into Adaptor::request, which starts
 * the service call and wraps its id in a handle. The result comes back through the adaptor, which
 * calls the script function with a response object, and responseBool, personList and scoreList
 * read that object's payload.
 */
#include "platform/bindings/GameCenterBindings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"
#include "platform/bindings/SocialBindings.h"

namespace platform::bindings {

namespace {

using gamekit::GameCenterService;
using gamekit::Person;
using Adaptor = LuaCallbackAdaptor<gamekit::GameCenterResponse, gamekit::GameCenterResponseVariant>;
using Handle = Adaptor::CallbackHandle;
using Response = Adaptor::ResponseObject;
using Completion = Adaptor::ServiceCallback;

// A named array and not a literal at the call, because getService takes the key as a template
// argument and a string literal cannot be one.
constexpr char kServiceKey[] = "gamecenter";

boost::shared_ptr<const Person> getMe(GameCenterService& service) {
    return service.getMe();
}

// The lambda may capture by reference because Adaptor::request runs it before returning. An id of
// 0 from the service still gives the script a handle, but that handle is not entered in the
// adaptor, so its callback is not called.
std::unique_ptr<Handle> requestLogin(GameCenterService& service, const krlb::Function& callback) {
    return Adaptor::request(callback,
                            [&](const Completion& completion) { return service.requestLogin(completion); });
}
// The score as a 32-bit integer (truncated), widened with its sign.
std::unique_ptr<Handle> postScore(GameCenterService& service, int score, const std::string& leaderboardId,
                                  const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        // The widening happens here, after the binding has produced an int: -5 arrives as a 64-bit
        // -5, and scores beyond the int range cannot be posted through this function.
        return service.postScore(static_cast<std::int64_t>(score), leaderboardId, completion);
    });
}
std::unique_ptr<Handle> leaderboardScores(GameCenterService& service, int timeScope, int playerScope,
                                          int first, int count, const std::string& leaderboardId,
                                          const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        // The two scopes go on as plain ints with no range check here, so scripts should take them
        // from the scope tables bound below. first and count are joined into one braced argument,
        // in that order.
        return service.requestLeaderboardScores(timeScope, playerScope, {first, count}, leaderboardId,
                                                completion);
    });
}
std::unique_ptr<Handle> reportCompletion(GameCenterService& service, double completion,
                                         const std::string& achievementId, const krlb::Function& callback) {
    // The lambda's parameter is called done because completion is already the achievement's
    // progress in the enclosing function.
    return Adaptor::request(callback, [&](const Completion& done) {
        return service.requestReportCompletion(completion, achievementId, done);
    });
}
float completionFor(GameCenterService& service, const std::string& achievementId) {
    // Narrowing to float rounds what a float cannot hold: 33.3 reaches the script as about
    // 33.2999992, so scripts should not compare it for equality.
    return static_cast<float>(service.getCompletionForAchievement(achievementId));
}
std::unique_ptr<Handle> friendsList(GameCenterService& service, const krlb::Function& callback) {
    return Adaptor::request(
        callback, [&](const Completion& completion) { return service.requestFriendsList(completion); });
}

// False for a payload of another alternative.
bool responseBool(const Response& response) {
    // get_if gives null for another alternative where std::get would throw. A false answer
    // therefore means either a false payload or no bool at all, and the response code has to tell
    // them apart.
    const auto* const value = std::get_if<bool>(&response.value);
    return value != nullptr && *value;
}
krlb::Ref personList(lua_State* L, const Response& response) {
    using Persons = std::vector<boost::shared_ptr<const Person>>;
    const auto* const persons = std::get_if<Persons>(&response.value);
    // Without a person list the script still gets the table of an empty list, so it can loop over
    // the result without a nil check.
    return personTable(L, persons != nullptr ? *persons : Persons());
}
krlb::Ref scoreList(lua_State* L, const Response& response) {
    using Scores = std::vector<boost::shared_ptr<const social::FriendScore>>;
    // Matches only the vector of FriendScore pointers. A payload of persons is a different
    // alternative and gives an empty list here, just as scores do in personList.
    const auto* const scores = std::get_if<Scores>(&response.value);
    return personTable(L, scores != nullptr ? *scores : Scores());
}

}  // namespace

gamekit::GameCenterService* getGameCenterService() {
    // Looked up anew on each call and not cached, so a service that joins the manager later is
    // found by the next get.
    return getService<GameCenterService, kServiceKey>();
}

void registerGameCenterBindings(lua_State* L) {
    const krlb::Scope globals(krlb::globals(L));
    // The second template argument names social::Person as the base, which has to be known to krlb
    // by now for the inheritance to work.
    krlb::defineClass<Person, social::Person>(globals, "GamecenterPerson");
    krlb::defineClass<GameCenterService>(globals, "GameCenterService")
        .defStatic<&getGameCenterService>("get")
        .method<&GameCenterService::isLoggedIn>("isLoggedIn")
        .method<&requestLogin>("requestLogin")
        .method<&getMe>("getMe")
        .method<&postScore>("postScore")
        .method<&leaderboardScores>("requestLeaderboardScores")
        .method<&GameCenterService::displayLeaderboardsUI>("displayLeaderboardsUI")
        .method<&reportCompletion>("requestReportCompletion")
        .method<&completionFor>("getCompletionForAchievement")
        .method<&GameCenterService::displayAchievementsUI>("displayAchievementsUI")
        .method<&friendsList>("requestFriendsList");
    // Defines the handle class with its methods and returns the scope of the response class, so
    // the accessors chained here belong to GameCenterResponse. The template arguments must match
    // those of Adaptor, or other types would be registered than the ones the requests hand out.
    bindRequestClasses<gamekit::GameCenterResponse, gamekit::GameCenterResponseVariant>(L, "GameCenterHandle",
                                                                                        "GameCenterResponse")
        .method<&responseBool>("bool")
        .method<&personList>("personList")
        .method<&scoreList>("scoreList");
    // Numbers to compare with the second argument of a request's callback.
    bindEnumTable(L, "GameCenterResponseCode",
                  {{"RequestResponseCode_Success", gamekit::RequestResponseCode_Success},
                   {"RequestResponseCode_GameCenterError", gamekit::RequestResponseCode_GameCenterError},
                   {"RequestResponseCode_InvalidParameter", gamekit::RequestResponseCode_InvalidParameter}});
    // An entry of this table is the timeScope argument of requestLeaderboardScores, and one of the
    // next table its playerScope.
    bindEnumTable(L, "GameCenterLeaderboardScoresTimeScope",
                  {{"LeaderboardScoresTimeScope_Today", gamekit::LeaderboardScoresTimeScope_Today},
                   {"LeaderboardScoresTimeScope_Week", gamekit::LeaderboardScoresTimeScope_Week},
                   {"LeaderboardScoresTimeScope_AllTime", gamekit::LeaderboardScoresTimeScope_AllTime}});
    bindEnumTable(L, "GameCenterLeaderboardPlayerScope",
                  {{"LeaderboardPlayerScope_Global", gamekit::LeaderboardPlayerScope_Global},
                   {"LeaderboardPlayerScope_Friends", gamekit::LeaderboardPlayerScope_Friends}});
}

}  // namespace platform::bindings
