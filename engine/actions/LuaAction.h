#pragma once
// Calls a script function once its delay has passed, in the update in which the time runs out:
// with (target) alone, or with (target, argument) when it was made with an argument (which may be
// nil). The target reaches the script as an object of its most derived bound class, not owned by
// the script. The call is protected: a script error is reported through the binding library and
// the action is done all the same. Without a target nothing is called.

#include "engine/actions/TimedAction.h"
#include "krlb/Function.h"
#include "krlb/Ref.h"

namespace engine::actions {

class LuaAction : public TimedAction {
    KR_CLASS(LuaAction, TimedAction)

    LuaAction(float delay, krlb::Function callback);
    LuaAction(float delay, krlb::Function callback, krlb::Ref argument);
    ~LuaAction() override;

    void update(float dt) override;

private:
    krlb::Function m_callback;
    krlb::Ref m_argument;
};

}  // namespace engine::actions
