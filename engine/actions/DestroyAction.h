#pragma once
// Destroys its target once its delay has passed, in the update in which the time runs out.

#include "engine/actions/TimedAction.h"

namespace engine::actions {

class DestroyAction : public TimedAction {
    KR_CLASS(DestroyAction, TimedAction)

    explicit DestroyAction(float delay);
    ~DestroyAction() override;

    void update(float dt) override;
};

}  // namespace engine::actions
