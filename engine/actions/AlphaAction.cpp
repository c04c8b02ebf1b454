/*
 * Gives PropertyAction its access to an actor's alpha, and reports through read whether there is a
 * target at all.
 */
#include "engine/actions/AlphaAction.h"

#include "engine/scene/ActorBase.h"

KR_CLASS_IMPL(engine::actions::AlphaAction, engine::actions::InterpAction, "engine::actions::AlphaAction")

namespace engine::actions {

bool AlphaProperty::read(const ActorBase* target, float& value) {
    if (target == nullptr) {
        return false;
    }
    value = target->getColor().a;
    return true;
}

void AlphaProperty::write(ActorBase* target, float value) {
    if (target != nullptr) {
        // setColor takes all four components, so the current colour is fetched each time; red,
        // green or blue changed between updates survive.
        Color<float> color = target->getColor();
        color.a = value;
        target->setColor(color);
    }
}

AlphaAction::AlphaAction(float duration, int curve, float alpha) : PropertyAction(duration, curve, alpha) {}

AlphaAction::~AlphaAction() = default;

}  // namespace engine::actions
