#pragma once
// Tweens the local position to an end position.
// Each update adds the change since the previous one (engine/hydra/TransformTween.h).

#include "engine/hydra/InterpTask.h"
#include "engine/hydra/TransformTween.h"

namespace engine::hydra {

class MoveTask : public InterpTask {
    KR_CLASS(MoveTask, InterpTask)

    MoveTask(float duration, int curve, const Vector3<float>& end);
    ~MoveTask() override;

    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;

    [[nodiscard]] const Vector3<float>& getStart() const { return m_tween.start; }
    [[nodiscard]] const Vector3<float>& getEnd() const { return m_tween.end; }

private:
    detail::TransformTween m_tween;
};

}  // namespace engine::hydra
