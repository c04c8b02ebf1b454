/*
 * Defines the class information of the modifier state, directly under class_base, and its
 * destructor.
 */
#include "engine/scene/input/KeyModifierState.h"

KR_CLASS_IMPL(engine::input::KeyModifierState, engine::class_base, "engine::input::KeyModifierState")

namespace engine::input {

KeyModifierState::~KeyModifierState() = default;

}  // namespace engine::input
