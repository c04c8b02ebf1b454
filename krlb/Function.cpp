#include "krlb/Function.h"

#include "krlb/Protected.h"

namespace krlb {

Function::Function(lua_State* L, int ref) : Ref(L, ref) {}

Function Function::fromStack(lua_State* L, int index) {
    if (!lua_isfunction(L, index)) {
        return {};
    }
    Ref value = Ref::fromStack(L, index);
    Function f;
    static_cast<Ref&>(f) = std::move(value);
    return f;
}

void detail::reportCallError(lua_State* L, int base) {
    scriptErrorCallback(formatError(L));
    // formatError leaves the message when no function is running; drop it in every case.
    lua_settop(L, base);
}

bool Function::operator()() const {
    lua_State* const L = state();
    if (L == nullptr) {
        return false;
    }
    push(L);
    return invoke(0);
}

}  // namespace krlb
