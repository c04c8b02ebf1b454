#pragma once
// The script classes of ads: "AdsService" (its "get" answers the service "ads", or nil), "AdsHandle",
// the enum table "AdCallbackState" and "AdResponse" (its "getCallbackState": the ad's final state).

#include <lua.hpp>

#include "platform/ads/AdsService.h"

namespace platform::bindings {

void registerAdsBindings(lua_State* L);

// The service "ads" of the service manager, or null.
[[nodiscard]] ads::AdsService* getAdsService();

}  // namespace platform::bindings
