/*
 * Passes the end size to PropertyAction; the property's cast to Camera decides at each read and
 * write whether the target qualifies.
 */
#include "engine/actions/WorldSizeAction.h"

KR_CLASS_IMPL(engine::actions::WorldSizeAction, engine::actions::InterpAction,
              "engine::actions::WorldSizeAction")

namespace engine::actions {

WorldSizeAction::WorldSizeAction(float duration, int curve, const Vector2<float>& size)
    : PropertyAction(duration, curve, size) {}

WorldSizeAction::~WorldSizeAction() = default;

}  // namespace engine::actions
