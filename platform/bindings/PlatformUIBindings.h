#pragma once
// The script classes of the platform dialogs: "PlatformUIService" (its "get" answers the service
// "platform_ui", or nil), "PlatformUIHandle", the tables "UIResponseCode", "WebViewOrientation" and
// "MailComposeResult", "ShowComposeEmailParams" and "PlatformUIResponse". Each dialog is a request;
// refusals and errors come back as codes.

#include <lua.hpp>

#include "platform/ui/PlatformUIService.h"

namespace platform::bindings {

void registerPlatformUIBindings(lua_State* L);

[[nodiscard]] ui::PlatformUIService* getPlatformUIService();

}  // namespace platform::bindings
