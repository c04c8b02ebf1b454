#pragma once
// The script classes of tweets: the code table "TwitterResponseCode", "TwitterService" (its "get"
// answers the service "twitter", or nil), "TwitterHandle" and "TwitterResponse" (no members: the code
// tells the outcome; a device that cannot tweet answers 4, which has no name in the table).

#include <lua.hpp>

#include "platform/twitter/TwitterService.h"

namespace platform::bindings {

void registerTwitterBindings(lua_State* L);

[[nodiscard]] twitter::TwitterService* getTwitterService();

}  // namespace platform::bindings
