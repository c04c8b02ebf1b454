#include "platform/bindings/PlatformBindings.h"

#include "platform/bindings/AdsBindings.h"
#include "platform/bindings/AnalyticsBindings.h"
#include "platform/bindings/FacebookBindings.h"
#include "platform/bindings/GameCenterBindings.h"
#include "platform/bindings/IAPBindings.h"
#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformUIBindings.h"
#include "platform/bindings/SocialBindings.h"
#include "platform/bindings/TwitterBindings.h"

namespace platform::bindings {

void registerBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    // Each service's binder joins at its place in this list when the service has bindings:
    //   ads                  registerAdsBindings
    //   analytics            registerAnalyticsBindings
    //   social               registerSocialBindings
    //   social network       registerFacebookBindings
    //   game network         registerGameCenterBindings
    //   purchases            registerIAPBindings
    //   platform dialogs     registerPlatformUIBindings
    //   tweets               registerTwitterBindings
    registerAdsBindings(L);
    registerAnalyticsBindings(L);
    registerSocialBindings(L);
    registerFacebookBindings(L);
    registerGameCenterBindings(L);
    registerIAPBindings(L);
    registerPlatformUIBindings(L);
    registerTwitterBindings(L);
}

void bindEnumTable(lua_State* L, const char* name,
                   std::initializer_list<std::pair<const char*, int>> entries) {
    const krlb::Scope table(krlb::Scope(krlb::globals(L)), name);
    for (const auto& [entry, value] : entries) {
        table.constant(entry, value);
    }
}

}  // namespace platform::bindings
