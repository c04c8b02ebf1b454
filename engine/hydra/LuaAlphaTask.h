#pragma once
// Hands a script the linear progress of its duration: the start function is called with a handle of
// the game object when the task starts, the update function with the handle and the progress (0 to
// 1, exactly 1 in the last call) at every update. Either may be empty. Script errors are reported
// through the script-error callback and the task goes on.

#include "engine/hydra/InterpTask.h"
#include "krlb/Function.h"

namespace engine::hydra {

class LuaAlphaTask : public InterpTask {
    KR_CLASS(LuaAlphaTask, InterpTask)

    LuaAlphaTask(float duration, krlb::Function startFunction, krlb::Function updateFunction);
    ~LuaAlphaTask() override;

    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;

private:
    krlb::Function m_start;
    krlb::Function m_update;
};

}  // namespace engine::hydra
