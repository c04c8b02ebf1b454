#include "engine/actions/ScaleAction.h"

#include "engine/ActorBase.h"

KR_CLASS_IMPL(engine::actions::ScaleAction, engine::actions::InterpAction, "engine::actions::ScaleAction")
KR_CLASS_IMPL(engine::actions::ScaleOffsetAction, engine::actions::InterpAction,
              "engine::actions::ScaleOffsetAction")

namespace engine::actions {

ScaleAction::ScaleAction(float duration, int curve, const Vector3<float>& scale)
    : PropertyAction(duration, curve, scale) {}

ScaleAction::~ScaleAction() = default;

void ScaleAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getScale());
    }
}

void ScaleAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target != nullptr) {
        m_target->setScale(advance(m_target->getScale()));
    }
}

ScaleOffsetAction::ScaleOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyAction(duration, curve, Vector3<float>()), m_offset(offset) {}

ScaleOffsetAction::~ScaleOffsetAction() = default;

void ScaleOffsetAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getScale());
        m_end = m_start + m_offset;
    }
}

void ScaleOffsetAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target != nullptr) {
        m_target->setScale(advance(m_target->getScale()));
    }
}

}  // namespace engine::actions
