#include "engine/lua/bindings/DeviceInfoBindings.h"

#include <string>

#include "engine/resources/DeviceInfo.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

// Scripts see the platform's instance as a DeviceInfo: its own class is not bound.
DeviceInfo* instance() {
    return &iPhoneDeviceInfo::instance();
}

krlb::Ref query(lua_State* L, const DeviceInfo& info, const std::string& key) {
    return info.query(L, key);
}

bool is(const DeviceInfo& info, const std::string& key) {
    return info.is(key);
}

}  // namespace

void registerDeviceInfoBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    krlb::defineClass<DeviceInfo>(krlb::Scope(krlb::globals(L)), "DeviceInfo")
        .defStatic<&instance>("get")
        .method<&query>("query")
        .method<&is>("is");
}

}  // namespace engine::lua
