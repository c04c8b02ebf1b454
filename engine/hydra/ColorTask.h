#pragma once
// Tweens the colour of the game object's render component to an end colour. Without a render
// component the task only runs out its time (engine/hydra/ColorTween.h).

#include "engine/hydra/ColorTween.h"
#include "engine/hydra/InterpTask.h"

namespace engine::hydra {

class ColorTask : public InterpTask {
    KR_CLASS(ColorTask, InterpTask)

    ColorTask(float duration, int curve, const Color<float>& end);
    ~ColorTask() override;

    void start(GameObject* object) override;
    void update(GameObject* object, TaskComponent* component, float dt) override;

    [[nodiscard]] const Color<float>& getStart() const { return m_tween.start; }
    [[nodiscard]] const Color<float>& getEnd() const { return m_tween.end; }

private:
    detail::ColorTween m_tween;
};

}  // namespace engine::hydra
