#pragma once
// Calls a script function with a handle of the game object once its duration is over. A script error
// is reported through the script-error callback and the task finishes as if the call had returned.

#include "engine/hydra/TimedTask.h"
#include "krlb/Function.h"

namespace engine::hydra {

class LuaTask : public TimedTask {
    KR_CLASS(LuaTask, TimedTask)

    LuaTask(float duration, krlb::Function function);
    ~LuaTask() override;

    void update(GameObject* object, TaskComponent* component, float dt) override;

private:
    krlb::Function m_function;
};

}  // namespace engine::hydra
