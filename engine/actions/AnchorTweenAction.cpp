/*
 * Tweens a window's anchor offset by adding increments. The start step records the offset and asks
 * endFrom for the end, then each update adds the curve's change since m_last.
 */
#include "engine/actions/AnchorTweenAction.h"

#include "engine/scene/Window.h"

namespace engine::actions {

AnchorTweenAction::AnchorTweenAction(float duration, int curve, const Vector3<float>& end)
    : InterpAction(duration, curve), m_end(end) {}

AnchorTweenAction::~AnchorTweenAction() = default;

Vector3<float> AnchorTweenAction::endFrom(const Vector3<float>& /*start*/) const {
    return m_end;
}

void AnchorTweenAction::start() {
    InterpAction::start();
    const Window* const window = Window::fast_cast(m_target);
    if (window == nullptr) {
        return;
    }
    m_start = window->getAnchor().offset;
    m_last = m_start;
    m_end = endFrom(m_start);
}

void AnchorTweenAction::update(float dt) {
    InterpAction::update(dt);
    Window* const window = Window::fast_cast(m_target);
    if (window == nullptr) {
        return;
    }
    const Vector3<float> v = interpolate(m_start, m_end);
    WindowAnchor anchor = window->getAnchor();
    // With offset 10, last value 4 and curve value 6 the offset becomes 12.
    anchor.offset = {anchor.offset.x + (v.x - m_last.x), anchor.offset.y + (v.y - m_last.y),
                     anchor.offset.z + (v.z - m_last.z)};
    window->setAnchor(anchor);
    // Keeps the curve value, not the window's offset, so changes made elsewhere are not counted as
    // progress.
    m_last = v;
}

}  // namespace engine::actions
