#pragma once
// The script classes of the game network: "GamecenterPerson" (a "SocialFriend"), "GameCenterService"
// (its "get" answers the service "gamecenter", or nil), "GameCenterHandle", "GameCenterResponse" and
// the tables "GameCenterResponseCode", "GameCenterLeaderboardScoresTimeScope" and
// "GameCenterLeaderboardPlayerScope".

#include <lua.hpp>

#include "platform/gamekit/GameCenterService.h"

namespace platform::bindings {

// After registerSocialBindings, whose "SocialFriend" is the base of "GamecenterPerson".
void registerGameCenterBindings(lua_State* L);

[[nodiscard]] gamekit::GameCenterService* getGameCenterService();

}  // namespace platform::bindings
