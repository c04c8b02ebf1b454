#pragma once
// Tweens the colour of the target to a given colour (ColorAction) or by an offset from where it
// starts (ColorOffsetAction, whose end is clamped to [0, 1]). The curve value and the colour that
// is set are clamped to [0, 1] component by component. Without a target the action only runs its
// clock.

#include "engine/Color.h"
#include "engine/ColorOffset.h"
#include "engine/actions/InterpAction.h"

namespace engine::actions {

// What the two colour actions share.
class ColorTween : public InterpAction {
public:
    ~ColorTween() override;

    void start() override;
    void update(float dt) override;

    [[nodiscard]] const Color<float>& getStartValue() const { return m_start; }
    [[nodiscard]] const Color<float>& getEndValue() const { return m_end; }

protected:
    ColorTween(float duration, int curve, const Color<float>& end);

    Color<float> m_start;
    Color<float> m_end;
    Color<float> m_last;
};

class ColorAction : public ColorTween {
    KR_CLASS(ColorAction, InterpAction)

    ColorAction(float duration, int curve, const Color<float>& color);
    ~ColorAction() override;
};

class ColorOffsetAction : public ColorTween {
    KR_CLASS(ColorOffsetAction, InterpAction)

    ColorOffsetAction(float duration, int curve, const ColorOffset<float>& offset);
    ~ColorOffsetAction() override;

    void start() override;

    [[nodiscard]] const ColorOffset<float>& getOffset() const { return m_offset; }

private:
    ColorOffset<float> m_offset;
};

}  // namespace engine::actions
