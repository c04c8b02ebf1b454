#pragma once
// Drives a script over time on a straight line from 0 to 1: the start callback is called with
// (target) when the action starts, the update callback with (target, progress) on every update,
// the last time with 1. A null target reaches the scripts as nil. Calls are protected; a reference
// that holds no script function is not called.

#include "engine/actions/InterpAction.h"
#include "krlb/Function.h"
#include "krlb/Ref.h"

namespace engine::actions {

class LuaAlphaAction : public InterpAction {
    KR_CLASS(LuaAlphaAction, InterpAction)

    LuaAlphaAction(float duration, krlb::Ref startCallback, krlb::Function updateCallback);
    ~LuaAlphaAction() override;

    void start() override;
    void update(float dt) override;

private:
    krlb::Ref m_start_callback;
    krlb::Function m_update_callback;
};

}  // namespace engine::actions
