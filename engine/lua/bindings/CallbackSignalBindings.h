#pragma once
// Script classes of the engine's signals: CallbackSignal (connect, which makes a script value the
// signal's one callback, and its text "TypedCallbackSignal") and the typed signals that scripts can
// be handed. Signals reach scripts only from the properties of their owners; none is made by a
// script. The resource binder runs this first.

#include <lua.hpp>

namespace engine::lua {

void registerCallbackSignalBindings(lua_State* L);

}  // namespace engine::lua
