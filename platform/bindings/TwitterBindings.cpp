/*
 * Lets Lua scripts send tweets. Registration fills the table of response codes, then defines the
 * service class and the request's handle and response classes. A script's tweet call converts its
 * text and starts a request whose outcome reaches the callback through the adaptor.
 */
#include "platform/bindings/TwitterBindings.h"

#include <memory>

#include "engine/localization/lstring.h"
#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"

namespace platform::bindings {

namespace {

using twitter::TwitterService;
using Adaptor = LuaCallbackAdaptor<twitter::TwitterResponse, twitter::TwitterPayload>;
using Handle = Adaptor::CallbackHandle;

constexpr char kServiceKey[] = "twitter";

// The text is converted to UTF-8 here, before the request starts, so the starter lambda works on a
// plain string that lives until this function returns. The returned handle belongs to the caller.
std::unique_ptr<Handle> tweet(TwitterService& service, const engine::localization::lstring& message,
                              const krlb::Function& callback) {
    const std::string text = message.toUtf8String();
    return Adaptor::request(callback, [&](const Adaptor::ServiceCallback& completion) {
        return service.tweet(text, completion);
    });
}

}  // namespace

twitter::TwitterService* getTwitterService() {
    return getService<TwitterService, kServiceKey>();
}

void registerTwitterBindings(lua_State* L) {
    bindEnumTable(
        L, "TwitterResponseCode",
        {{"TwitterResponseCode_Success", twitter::TwitterResponseCode_Success},
         {"TwitterResponseCode_ErrorTweetCancelled", twitter::TwitterResponseCode_ErrorTweetCancelled},
         {"TwitterResponseCode_ErrorInternal", twitter::TwitterResponseCode_ErrorInternal}});
    const krlb::Scope globals(krlb::globals(L));
    krlb::defineClass<TwitterService>(globals, "TwitterService")
        .defStatic<&getTwitterService>("get")
        .method<&TwitterService::canTweet>("canTweet")
        .method<&tweet>("tweet");
    (void)bindRequestClasses<twitter::TwitterResponse, twitter::TwitterPayload>(L, "TwitterHandle",
                                                                                "TwitterResponse");
}

}  // namespace platform::bindings
