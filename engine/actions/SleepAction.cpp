/*
 * Gives the duration to TimedAction and overrides none of its clock, so the wait is the whole
 * effect.
 */
#include "engine/actions/SleepAction.h"

KR_CLASS_IMPL(engine::actions::SleepAction, engine::actions::TimedAction, "engine::actions::SleepAction")

namespace engine::actions {

SleepAction::SleepAction(float duration) : TimedAction(duration) {}

SleepAction::~SleepAction() = default;

}  // namespace engine::actions
