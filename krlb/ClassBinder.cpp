/*
 * Binds the root class and the class information record once per VM, and reports a binding
 * attempted without a script state.
 */
#include "krlb/ClassBinder.h"

#include <string>

namespace krlb {

StateProvider stateProvider = nullptr;

namespace detail {
void reportNoState(const char* className) {
    const std::string text = std::string("error: no script state to bind class '") +
                             (className != nullptr ? className : "<unknown class>") + "' to!";
    // The text is a local string, so the pointer is valid only during the callback.
    bindingErrorCallback(text.c_str());
}
}  // namespace detail

void bindClassInformation(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    if (!detail::isBoundIn(L, &detail::classRecord<engine::casting::class_info>())) {
        (void)defineClass<engine::casting::class_info>(Scope(globals(L)), "__class_info");
    }
    if (!detail::isBoundIn(L, &detail::classRecord<engine::class_base>())) {
        // ClassBinder skips bindClassInformation for the root class, so this does not recurse.
        const ClassBinder<engine::class_base> root(L, "class_base");
    }
}

}  // namespace krlb
