#pragma once
// Tweens the scale (the diagonal of the local linear part, which loses any shear) to an end scale.
// Each update adds the change since the previous one (engine/hydra/TransformTween.h).

#include "engine/hydra/InterpTask.h"
#include "engine/hydra/TransformTween.h"

namespace engine::hydra {

class ScaleTask : public InterpTask {
    KR_CLASS(ScaleTask, InterpTask)

    ScaleTask(float duration, int curve, const Vector3<float>& end);
    ~ScaleTask() override;

    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;

    [[nodiscard]] const Vector3<float>& getStart() const { return m_tween.start; }
    [[nodiscard]] const Vector3<float>& getEnd() const { return m_tween.end; }

private:
    detail::TransformTween m_tween;
};

}  // namespace engine::hydra
