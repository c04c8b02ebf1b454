#pragma once
// A timed task that moves a value from a start to an end along an easing curve
// (engine/math/Easing.h: 0 "Lerp", 1 "Smooth", 2 "Ramp", 3 "Fall", 4 sine). Its progress runs from 0
// to 1 over the duration and is exactly 1 once the time is up, so the end value is reached exactly
// when the task finishes.

#include "engine/hydra/TimedTask.h"
#include "engine/math/Easing.h"

namespace engine::hydra {

class InterpTask : public TimedTask {
    KR_CLASS(InterpTask, TimedTask)

    InterpTask(float duration, int curve);
    ~InterpTask() override;

    // Active, with the whole duration left and progress 0.
    void start(GameObject* object) override;
    // Spends the step time and recomputes the progress; every tween runs it first.
    void update(GameObject* object, TaskComponent* component, float dt) override;

    // The curve's value at the current progress, for float, Vector2<float>, Vector3<float> and
    // Color<float>.
    template <class T>
    [[nodiscard]] T interpolate(const T& start, const T& end) const {
        return easing::evaluate(m_curve, m_progress, start, end);
    }

    [[nodiscard]] int getCurve() const { return m_curve; }
    // While the task system steps the tween from its packed copy, the progress of that copy's time
    // (which is what the update would have stored).
    [[nodiscard]] float getProgress() const {
        return isSteppedPacked() ? easing::progress(getRemaining(), m_duration) : m_progress;
    }

protected:
    int m_curve;
    float m_progress = 0.0F;
};

}  // namespace engine::hydra
