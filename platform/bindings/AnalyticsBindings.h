#pragma once
// The script class "AnalyticsEvent": AnalyticsEvent(name), add(key, value) (a number value becomes its
// text; returns the event for chaining) and send() (to the service "analytics", when there is one).

#include <lua.hpp>

namespace platform::bindings {

void registerAnalyticsBindings(lua_State* L);

}  // namespace platform::bindings
