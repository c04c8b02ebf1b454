#include "engine/actions/MoveAction.h"

#include "engine/ActorBase.h"

KR_CLASS_IMPL(engine::actions::MoveAction, engine::actions::InterpAction, "engine::actions::MoveAction")
KR_CLASS_IMPL(engine::actions::MoveOffsetAction, engine::actions::InterpAction,
              "engine::actions::MoveOffsetAction")

namespace engine::actions {

MoveAction::MoveAction(float duration, int curve, const Vector3<float>& location)
    : PropertyAction(duration, curve, location) {}

MoveAction::~MoveAction() = default;

void MoveAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getLocation());
    }
}

void MoveAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target != nullptr) {
        m_target->setLocation(advance(m_target->getLocation()));
    }
}

MoveOffsetAction::MoveOffsetAction(float duration, int curve, const Vector3<float>& offset)
    : PropertyAction(duration, curve, Vector3<float>()), m_offset(offset) {}

MoveOffsetAction::~MoveOffsetAction() = default;

void MoveOffsetAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getLocation());
        m_end = m_start + m_offset;
    }
}

void MoveOffsetAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target != nullptr) {
        m_target->setLocation(advance(m_target->getLocation()));
    }
}

}  // namespace engine::actions
