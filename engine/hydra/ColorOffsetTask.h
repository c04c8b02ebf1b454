#pragma once
// Tweens the colour of the game object's render component by an offset from its colour when the
// task starts. Without a render component the task only runs out its time
// (engine/hydra/ColorTween.h).

#include "engine/hydra/ColorTween.h"
#include "engine/hydra/InterpTask.h"

namespace engine::hydra {

class ColorOffsetTask : public InterpTask {
    KR_CLASS(ColorOffsetTask, InterpTask)

    ColorOffsetTask(float duration, int curve, const ColorOffset<float>& offset);
    ~ColorOffsetTask() override;

    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;

    [[nodiscard]] const Color<float>& getStart() const { return m_tween.start; }
    [[nodiscard]] const Color<float>& getEnd() const { return m_tween.end; }

private:
    detail::ColorTween m_tween;
    ColorOffset<float> m_offset;
};

}  // namespace engine::hydra
