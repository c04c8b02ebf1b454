#include "engine/actions/RotateAction.h"

#include "engine/ActorBase.h"

KR_CLASS_IMPL(engine::actions::RotateAction, engine::actions::InterpAction, "engine::actions::RotateAction")
KR_CLASS_IMPL(engine::actions::RotateOffsetAction, engine::actions::InterpAction,
              "engine::actions::RotateOffsetAction")

namespace engine::actions {

RotateAction::RotateAction(float duration, int curve, const Vector3<float>& rotation)
    : PropertyAction(duration, curve, rotation) {}

RotateAction::~RotateAction() = default;

void RotateAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getRotation());
    }
}

void RotateAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target != nullptr) {
        m_target->setRotation(advance(m_target->getRotation()));
    }
}

RotateOffsetAction::RotateOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyAction(duration, curve, Vector3<float>()), m_offset(offset) {}

RotateOffsetAction::~RotateOffsetAction() = default;

void RotateOffsetAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getRotation());
        m_end = m_start + m_offset;
    }
}

void RotateOffsetAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target != nullptr) {
        m_target->setRotation(advance(m_target->getRotation()));
    }
}

}  // namespace engine::actions
