#include "engine/actions/AlphaAction.h"

#include "engine/ActorBase.h"

KR_CLASS_IMPL(engine::actions::AlphaAction, engine::actions::InterpAction, "engine::actions::AlphaAction")
KR_CLASS_IMPL(engine::actions::AlphaOffsetAction, engine::actions::InterpAction,
              "engine::actions::AlphaOffsetAction")

namespace engine::actions {

AlphaAction::AlphaAction(float duration, int curve, float alpha) : PropertyAction(duration, curve, alpha) {}

AlphaAction::~AlphaAction() = default;

void AlphaAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getColor().a);
    }
}

void AlphaAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target != nullptr) {
        Color<float> color = m_target->getColor();
        color.a = advance(color.a);
        m_target->setColor(color);
    }
}

AlphaOffsetAction::AlphaOffsetAction(float duration, int curve, float offset)
    : PropertyAction(duration, curve, 0.0F), m_offset(offset) {}

AlphaOffsetAction::~AlphaOffsetAction() = default;

void AlphaOffsetAction::start() {
    InterpAction::start();
    if (m_target != nullptr) {
        capture(m_target->getColor().a);
        m_end = m_start + m_offset;
    }
}

void AlphaOffsetAction::update(float dt) {
    InterpAction::update(dt);
    if (m_target != nullptr) {
        Color<float> color = m_target->getColor();
        color.a = advance(color.a);
        m_target->setColor(color);
    }
}

}  // namespace engine::actions
