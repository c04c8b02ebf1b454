#pragma once
// The script classes of the widgets, after the cameras: "Window" (under "SpriteActor"), the anchor
// actions "MoveAnchorAction", "MoveAnchorOffsetAction" and "ChangeAnchorAction" (under
// "InterpAction"), "RootWindow", "Control" (no constructor: scripts make one of its kinds),
// "Label" (its format a "TextFormat", bound with the text classes), "Button", "ScrollView",
// "Scrollbar" and "ProgressBar", the global table "Anchor" of the anchor points, then the UI layouts
// ("UIDescription", read-only, and "UILayoutResource", under "Resource": a layout's instance, which
// spawns its windows and answers a table of them by name) and "StretchWindow". A scrollbar's handle
// has no class of its own and reaches scripts as a "Control".

#include <lua.hpp>

namespace engine::lua {

void registerWidgetBindings(lua_State* L);

}  // namespace engine::lua
