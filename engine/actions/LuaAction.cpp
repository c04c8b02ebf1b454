/*
 * Calls a script function from update when the inherited clock has run out and a target is set.
 */
#include "engine/actions/LuaAction.h"

#include <utility>

#include "engine/scene/ActorBase.h"

KR_CLASS_IMPL(engine::actions::LuaAction, engine::actions::TimedAction, "engine::actions::LuaAction")

namespace engine::actions {

LuaAction::LuaAction(float delay, krlb::Function callback)
    : TimedAction(delay), m_callback(std::move(callback)) {}

LuaAction::LuaAction(float delay, krlb::Function callback, krlb::Ref argument)
    : TimedAction(delay), m_callback(std::move(callback)), m_argument(std::move(argument)) {}

LuaAction::~LuaAction() = default;

void LuaAction::update(float dt) {
    TimedAction::update(dt);
    // Each update that finds the action finished makes the call, so updates should end once
    // isFinished is true.
    if (m_target == nullptr || !isFinished()) {
        return;
    }
    if (!m_argument.empty()) {
        (void)m_callback(m_target, m_argument);
    } else {
        (void)m_callback(m_target);
    }
}

}  // namespace engine::actions
