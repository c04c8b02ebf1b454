#pragma once
// The script classes of the social network: "FacebookFriend" (a "SocialFriend" with its first and last
// names), the code table "FacebookResponseCode", "FacebookService" (its "get" answers the service
// "facebook", or nil), "FacebookHandle" and "FacebookResponse". Every request answers through its
// callback; failures come as FacebookResponseCode_Error.

#include <map>
#include <string>

#include <lua.hpp>

#include "krlb/Krlb.h"
#include "platform/facebook/FacebookService.h"

namespace platform::bindings {

// After registerSocialBindings, whose "SocialFriend" is the base of "FacebookFriend".
void registerFacebookBindings(lua_State* L);

[[nodiscard]] facebook::FacebookService* getFacebookService();

// The open-graph parameters of a script table (exposed for its tests).
[[nodiscard]] std::map<std::string, std::string> openGraphParameters(const krlb::Ref& table);

}  // namespace platform::bindings
