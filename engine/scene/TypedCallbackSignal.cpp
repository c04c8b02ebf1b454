#include "engine/scene/TypedCallbackSignal.h"

#include "engine/core/dbg/Print.h"
#include "krlb/Function.h"

namespace engine {

namespace detail {
void reportNoScriptForm() {
    dbg::print(
        "TypedCallbackSignal::connectScriptFunction - WARNING - scripts cannot be given this signal's "
        "arguments; the callback stays as it was");
}
}  // namespace detail

template <>
void TypedCallbackSignal<void()>::connectScriptFunction(const krlb::Ref& function) {
    lua_State* const L = function.state();
    if (L == nullptr) {
        disconnect();
        return;
    }
    // Whatever the value is: calling a value that is no function fails at the call, and the
    // failure goes to the script-error report like any other.
    function.push(L);
    const krlb::Function script(L, luaL_ref(L, LUA_REGISTRYINDEX));
    connect([script] { script(); });
}

}  // namespace engine
