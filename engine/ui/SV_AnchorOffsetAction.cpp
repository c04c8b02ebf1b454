/*
 * Moves a window's anchor offset along a curve by adding the difference from the last curve value,
 * so a shift made by other code in between is kept. start takes the current offset as the origin
 * and must run before update.
 */
#include "engine/ui/SV_AnchorOffsetAction.h"

#include "engine/scene/Window.h"

KR_CLASS_IMPL(engine::SV_AnchorOffsetAction, engine::actions::InterpAction, "engine::SV_AnchorOffsetAction")

namespace engine {

SV_AnchorOffsetAction::SV_AnchorOffsetAction(float duration, int curve, const Vector2<float>& end)
    : InterpAction(duration, curve), m_end(end) {}

SV_AnchorOffsetAction::~SV_AnchorOffsetAction() = default;

void SV_AnchorOffsetAction::start() {
    InterpAction::start();
    if (const Window* const window = Window::fast_cast(m_target)) {
        const Vector3<float>& offset = window->getAnchor().offset;
        m_start = {offset.x, offset.y};
        // With the last value equal to the start, the first update adds no jump.
        m_last = m_start;
    }
}

void SV_AnchorOffsetAction::update(float dt) {
    InterpAction::update(dt);
    Window* const window = Window::fast_cast(m_target);
    if (window == nullptr) {
        return;
    }
    const Vector2<float> v = interpolate(m_start, m_end);
    const Vector3<float>& offset = window->getAnchor().offset;
    window->setAnchor({Anchor_TL, Anchor_TL, {offset.x + v.x - m_last.x, offset.y + v.y - m_last.y, 0.0F}});
    m_last = v;
}

}  // namespace engine
