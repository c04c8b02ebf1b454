#pragma once
// The script classes of in-app purchases: the code table "IAPRequestResponseCode", "IAPProduct",
// "InAppPurchaseService" (its "get" answers the service "iap", or nil), "IAPHandle" and "IAPResponse"
// (its "products": a table of product to count).

#include <lua.hpp>

#include "platform/iap/InAppPurchaseService.h"

namespace platform::bindings {

void registerIAPBindings(lua_State* L);

// The service "iap" of the service manager, or null.
[[nodiscard]] iap::InAppPurchaseService* getInAppPurchaseService();

}  // namespace platform::bindings
