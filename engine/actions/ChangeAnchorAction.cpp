/*
 * Moves a window between two anchorings by blending the locations they give, since their offsets
 * are measured from different points and cannot be blended directly. The start step fixes both
 * anchorings; each update turns them into locations, interpolates, and converts the result back to
 * an offset.
 */
#include "engine/actions/ChangeAnchorAction.h"

#include "engine/scene/Window.h"

KR_CLASS_IMPL(engine::actions::ChangeAnchorAction, engine::actions::InterpAction,
              "engine::actions::ChangeAnchorAction")

namespace engine::actions {

ChangeAnchorAction::ChangeAnchorAction(float duration, int curve, std::uint32_t localAnchor,
                                       std::uint32_t ownerAnchor)
    : InterpAction(duration, curve), m_target_anchor{localAnchor, ownerAnchor, {}} {}

ChangeAnchorAction::ChangeAnchorAction(float duration, int curve, std::uint32_t localAnchor,
                                       std::uint32_t ownerAnchor, const Vector3<float>& offset)
    : InterpAction(duration, curve), m_target_anchor{localAnchor, ownerAnchor, {}}, m_new_offset(offset) {}

ChangeAnchorAction::~ChangeAnchorAction() = default;

void ChangeAnchorAction::start() {
    InterpAction::start();
    const Window* const window = Window::fast_cast(m_target);
    if (window == nullptr) {
        return;
    }
    // Without a given offset the window's present one is read at each start, so a restart picks up
    // a later value.
    m_target_anchor.offset = m_new_offset ? *m_new_offset : window->getAnchor().offset;
    m_from = window->getAnchor();
    m_current = m_target_anchor;
}

void ChangeAnchorAction::update(float dt) {
    InterpAction::update(dt);
    Window* const window = Window::fast_cast(m_target);
    // The owner's anchor point is needed below, so an owner that is not a window ends the step.
    if (window == nullptr || Window::fast_cast(window->getOwner()) == nullptr) {
        return;
    }
    const Vector3<float> p0 = window->computeAnchoredLocation(m_from);
    const Vector3<float> p1 = window->computeAnchoredLocation(m_target_anchor);
    const Vector3<float> v = interpolate(p0, p1);
    const Vector2<float> a = Window::getAnchorPoint(window, m_target_anchor.local_anchor, true);
    const Vector2<float> b = Window::getAnchorPoint(window->getOwner(), m_target_anchor.owner_anchor, false);
    // Solves location = offset + owner point - local point for the offset: v.x 50, a.x 10 and b.x
    // 40 give 20. Anchor points have no z, so it passes through.
    m_current.offset = {v.x + a.x - b.x, v.y + a.y - b.y, v.z};
    window->setAnchor(m_current);
}

}  // namespace engine::actions
