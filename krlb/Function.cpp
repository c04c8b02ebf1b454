#include "krlb/Function.h"

#include <cstdint>
#include <utility>

#include "krlb/Protected.h"

namespace krlb {

Function::Function(lua_State* L, int ref) : Ref(L, ref) {}

Function& Function::operator=(const Function& other) {
    if (this != &other) {
        Ref::operator=(other);
        forgetChecks();
    }
    return *this;
}

Function& Function::operator=(Function&& other) noexcept {
    if (this != &other) {
        Ref::operator=(released(other));
        forgetChecks();
    }
    return *this;
}

Function::Target Function::recheck() const {
    // The epoch first: a change after this read leaves the answers under an older epoch.
    const std::uint64_t epoch = detail::stateEpoch();
    lua_State* const L = state();
    if (L == nullptr) {
        return {};
    }
    m_checked_state = L;
    m_observer = callObserver(L);
    m_checked_epoch = epoch;
    return {L, m_observer};
}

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
    lua_State* const L = target().L;
    if (L == nullptr) {
        return false;
    }
    push(L);
    return invoke(0);
}

}  // namespace krlb
