#pragma once
// The platform part of the script API: the root that registers the bindings of the platform services,
// and what those bindings share.
//
// A script reaches a service through the static function "get" of its class (nil when the service
// manager has no service under the class's key; the service object is lent, never owned by the
// script). A request method takes the script callback last and returns at once a handle owned by the
// script (LuaCallbackAdaptor.h); the completion calls the callback with (handle, code, response), a
// code of 0 meaning success in every response-code table. Platform requests never raise script errors
// for the service's failures: those come back as codes. Arguments are checked as every binding
// checks them (a value of the wrong kind raises the bad-argument error).

#include <lua.hpp>

#include "platform/services/ServiceManager.h"

namespace platform::bindings {

// Registers, in this order and as each service has bindings: ads, analytics, social (before the social
// and game networks, whose person classes derive from its "SocialFriend"), the social network, the
// game network, purchases, platform dialogs, tweets. The game's binding root runs this after the
// engine's.
void registerBindings(lua_State* L);

// The service under `key` in the process's service manager, seen as `Interface`; null when there is
// none or it is of another kind.
template <class Interface, const char* Key>
[[nodiscard]] Interface* getService() {
    return services::ServiceManager::instance().getService<Interface>(Key);
}

}  // namespace platform::bindings
