#include "engine/lua/bindings/CallbackSignalBindings.h"

#include "engine/scene/CallbackSignal.h"
#include "engine/scene/TypedCallbackSignal.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

// Any value, nil included: one that cannot be called fails when the signal fires, and that failure
// goes to the script-error report.
void connect(CallbackSignal& signal, const krlb::Ref& function) {
    signal.connectScriptFunction(function);
}

const char* typeName(const CallbackSignal& signal) {
    return signal.getTypeName();
}

}  // namespace

void registerCallbackSignalBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    krlb::defineClass<CallbackSignal>(root, "CallbackSignal")
        .method<&connect>("connect")
        .method<&typeName>("__tostring");
    // The signatures whose arguments scripts can be given. The effect signals join here once the
    // effect resources and actors have classes.
    (void)krlb::defineClass<TypedCallbackSignal<void()>, CallbackSignal>(root,
                                                                         "TypedCallbackSignal<void ()>");
}

}  // namespace engine::lua
