#pragma once
// Tweens the scale (the diagonal of the local linear part, which loses any shear) by an offset
// from its value when the task starts.
// Each update adds the change since the previous one (engine/hydra/TransformTween.h).

#include "engine/hydra/InterpTask.h"
#include "engine/hydra/TransformTween.h"

namespace engine::hydra {

class ScaleOffsetTask : public InterpTask {
    KR_CLASS(ScaleOffsetTask, InterpTask)

    ScaleOffsetTask(float duration, int curve, const Vector3<float>& offset);
    ~ScaleOffsetTask() override;

    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;

    [[nodiscard]] const Vector3<float>& getStart() const { return m_tween.start; }
    [[nodiscard]] const Vector3<float>& getEnd() const { return m_tween.end; }
    [[nodiscard]] const Vector3<float>& getOffset() const { return m_offset; }

private:
    detail::TransformTween m_tween;
    Vector3<float> m_offset;
};

}  // namespace engine::hydra
