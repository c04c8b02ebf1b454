#pragma once
// Tweens the local position by an offset from where it is when the task starts.
// Each update adds the change since the previous one (engine/hydra/TransformTween.h).

#include "engine/hydra/InterpTask.h"
#include "engine/hydra/TransformTween.h"

namespace engine::hydra {

class MoveOffsetTask final : public InterpTask {
    KR_CLASS(MoveOffsetTask, InterpTask)

    MoveOffsetTask(float duration, int curve, const Vector3<float>& offset);
    ~MoveOffsetTask() override;

    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;

    [[nodiscard]] const Vector3<float>& getStart() const { return m_tween.start; }
    [[nodiscard]] const Vector3<float>& getEnd() const { return m_tween.end; }
    [[nodiscard]] const Vector3<float>& getOffset() const { return m_offset; }

private:
    // Its packed step copies the tween's values in and writes them back.
    friend class TaskComponentSystem;

    detail::TransformTween m_tween;
    Vector3<float> m_offset;
};

}  // namespace engine::hydra
