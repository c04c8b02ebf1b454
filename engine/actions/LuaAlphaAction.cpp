#include "engine/actions/LuaAlphaAction.h"

#include <utility>

#include "engine/scene/ActorBase.h"
#include "krlb/Error.h"
#include "krlb/Protected.h"

KR_CLASS_IMPL(engine::actions::LuaAlphaAction, engine::actions::InterpAction,
              "engine::actions::LuaAlphaAction")

namespace engine::actions {

LuaAlphaAction::LuaAlphaAction(float duration, krlb::Ref startCallback, krlb::Function updateCallback)
    : InterpAction(duration, Lerp),
      m_start_callback(std::move(startCallback)),
      m_update_callback(std::move(updateCallback)) {}

LuaAlphaAction::~LuaAlphaAction() = default;

void LuaAlphaAction::start() {
    InterpAction::start();
    lua_State* const L = m_start_callback.state();
    if (L == nullptr || !m_start_callback.isFunction()) {
        return;
    }
    // Called straight from the reference: a krlb::Function made from it would take a registry
    // slot at every start, and loops start their children again and again.
    const int top = lua_gettop(L);
    m_start_callback.push(L);
    krlb::push(L, m_target);
    if (krlb::protectedCall(L, 1, 0, 0) != 0) {
        krlb::scriptErrorCallback(krlb::formatError(L));
    }
    lua_settop(L, top);
}

void LuaAlphaAction::update(float dt) {
    InterpAction::update(dt);
    (void)m_update_callback(m_target, interpolate(0.0F, 1.0F));
}

}  // namespace engine::actions
