#pragma once
// Script class of the device information: DeviceInfo.get() (the process-wide instance), and its
// facts by dotted key ("display.scale", "hw.ios.is_ipad"): query converts the stored or computed
// value, is answers whether the key reads as true. The engine binding root runs this after the
// localized strings.

#include <lua.hpp>

namespace engine::lua {

void registerDeviceInfoBindings(lua_State* L);

}  // namespace engine::lua
