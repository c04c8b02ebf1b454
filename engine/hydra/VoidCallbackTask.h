#pragma once
// Calls a native callback once its duration is over; an empty callback finishes without a call.

#include <functional>

#include "engine/hydra/TimedTask.h"

namespace engine::hydra {

class VoidCallbackTask : public TimedTask {
    KR_CLASS(VoidCallbackTask, TimedTask)

    using Callback = std::function<void()>;

    VoidCallbackTask(float duration, Callback callback);
    ~VoidCallbackTask() override;

    void update(GameObject* object, TaskComponent* component, float dt) override;

private:
    Callback m_callback;
};

}  // namespace engine::hydra
