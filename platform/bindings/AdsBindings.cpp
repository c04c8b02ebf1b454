/*
 * Exposes the ads service to Lua. Methods whose types fit are bound directly; the wrappers convert
 * a script value or a result. A show goes through Adaptor::request, which supplies the completion
 * for the service and yields the handle for the script; the outcome is read from a response
 * object.
 */
#include "platform/bindings/AdsBindings.h"

#include <memory>
#include <string>

#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"

namespace platform::bindings {

namespace {

using ads::AdsService;
using Adaptor = LuaCallbackAdaptor<ads::AdResponse, ads::Payload>;
using Handle = Adaptor::CallbackHandle;
using Response = Adaptor::ResponseObject;

// A named array, because getService takes the key as a template argument and a string literal
// cannot be one.
constexpr char kServiceKey[] = "ads";

// The timeout is a number, or nil for none (0).
float timeoutOf(const krlb::Ref& timeout) {
    lua_State* const L = timeout.state();
    // A reference without a Lua state counts as nil.
    if (L == nullptr || timeout.type() == LUA_TNIL || timeout.type() == LUA_TNONE) {
        return 0.0F;
    }
    if (timeout.type() != LUA_TNUMBER) {
        // The service itself is argument 1 and the tag 2, which makes the timeout 3.
        krlb::argumentError(L, 3, "number");
    }
    // The push and the pop below cancel out, so the stack keeps its height.
    timeout.push(L);
    const lua_Number seconds = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return krlb::fromNumber<float>(seconds);
}

std::unique_ptr<Handle> showInterstitial(AdsService& service, const std::string& tag,
                                         const krlb::Ref& timeout, const krlb::Function& callback) {
    // Read before the request, so that a timeout of the wrong type is reported before the service
    // is asked for anything.
    const float seconds = timeoutOf(timeout);
    return Adaptor::request(callback, [&](const Adaptor::ServiceCallback& completion) {
        return service.showInterstitial(tag, nullptr, seconds, completion);
    });
}

AdsService* hideAllBanners(AdsService& service) {
    // The service's own result is not used; returning the service lets script calls chain.
    service.hideAllBanners();
    return &service;
}

int callbackState(const Response& response) {
    // The payload must hold an AdCallbackState: std::get throws for another alternative.
    return static_cast<int>(std::get<ads::AdCallbackState>(response.value));
}

}  // namespace

ads::AdsService* getAdsService() {
    return getService<AdsService, kServiceKey>();
}

void registerAdsBindings(lua_State* L) {
    const krlb::Scope globals(krlb::globals(L));
    krlb::defineClass<AdsService>(globals, "AdsService")
        .defStatic<&getAdsService>("get")
        .method<&showInterstitial>("showInterstitial")
        .method<&AdsService::showBanners>("showBanners")
        .method<&AdsService::hideBanners>("hideBanners")
        .method<&hideAllBanners>("hideAllBanners")
        .method<&AdsService::pauseBannerAdUpdate>("pauseBannerAdUpdate")
        .method<&AdsService::resumeBannerAdUpdate>("resumeBannerAdUpdate")
        .method<&AdsService::refreshBanners>("refreshBanners")
        .method<&AdsService::disableAds>("disableAds");

    bindEnumTable(L, "AdCallbackState",
                  {{"AdCallbackState_Success", ads::AdCallbackState_Success},
                   {"AdCallbackState_Failure", ads::AdCallbackState_Failure},
                   {"AdCallbackState_None", ads::AdCallbackState_None}});

    bindRequestClasses<ads::AdResponse, ads::Payload>(L, "AdsHandle", "AdResponse")
        .method<&callbackState>("getCallbackState");
}

}  // namespace platform::bindings
