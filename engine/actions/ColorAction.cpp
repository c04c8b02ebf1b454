#include "engine/actions/ColorAction.h"

#include <algorithm>

#include "engine/ActorBase.h"

KR_CLASS_IMPL(engine::actions::ColorAction, engine::actions::InterpAction, "engine::actions::ColorAction")
KR_CLASS_IMPL(engine::actions::ColorOffsetAction, engine::actions::InterpAction,
              "engine::actions::ColorOffsetAction")

namespace engine::actions {

namespace {

float clamp01(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

Color<float> clamp01(const Color<float>& c) {
    return {clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
}

// (current - last) + value, clamped, component by component.
Color<float> applyChange(const Color<float>& current, const Color<float>& last, const Color<float>& value) {
    return {clamp01((current.r - last.r) + value.r), clamp01((current.g - last.g) + value.g),
            clamp01((current.b - last.b) + value.b), clamp01((current.a - last.a) + value.a)};
}

}  // namespace

ColorTween::ColorTween(float duration, int curve, const Color<float>& end)
    : InterpAction(duration, curve), m_end(end) {}

ColorTween::~ColorTween() = default;

void ColorTween::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        m_start = m_target->getColor();
        m_last = m_start;
    }
}

void ColorTween::update(float dt) {
    InterpAction::update(dt);
    if (m_target == nullptr) {
        return;
    }
    const Color<float> value = clamp01(interpolate(m_start, m_end));
    m_target->setColor(applyChange(m_target->getColor(), m_last, value));
    m_last = value;
}

ColorAction::ColorAction(float duration, int curve, const Color<float>& color)
    : ColorTween(duration, curve, color) {}

ColorAction::~ColorAction() = default;

ColorOffsetAction::ColorOffsetAction(float duration, int curve, const ColorOffset<float>& offset)
    : ColorTween(duration, curve, Color<float>()), m_offset(offset) {}

ColorOffsetAction::~ColorOffsetAction() = default;

void ColorOffsetAction::start() {
    ColorTween::start();
    if (m_target != nullptr) {
        m_end = clamp01(Color<float>(m_start.r + m_offset.r, m_start.g + m_offset.g, m_start.b + m_offset.b,
                                     m_start.a + m_offset.a));
    }
}

}  // namespace engine::actions
