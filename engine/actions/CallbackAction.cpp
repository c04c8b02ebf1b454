/*
 * Registers two timed actions in the class tree and defines their destructors; their clock is the
 * one inherited from TimedAction.
 */
#include "engine/actions/CallbackAction.h"

KR_CLASS_IMPL(engine::actions::CallbackAction, engine::actions::TimedAction,
              "engine::actions::CallbackAction")
KR_CLASS_IMPL(engine::actions::VoidCallbackAction, engine::actions::TimedAction,
              "engine::actions::VoidCallbackAction")

namespace engine::actions {

CallbackAction::~CallbackAction() = default;

VoidCallbackAction::~VoidCallbackAction() = default;

}  // namespace engine::actions
