#pragma once
// The script classes of text, after the widgets: "TextFormat" (the format of a label's system-font
// text), "TextTextureResource" (under "Resource": a laid-out TrueType text), "Text" (under
// "Control": the control that shows one), "TextStyles" (the registry of the loaded text styles, no
// constructor: "TextStyles.get()") and the global table "TextAlign" of the alignments.

#include <lua.hpp>

namespace engine::lua {

void registerTextFormatBindings(lua_State* L);

}  // namespace engine::lua
