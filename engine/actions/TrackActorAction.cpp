/*
 * Supplies the class entry and destructor of an action that overrides nothing of Action.
 */
#include "engine/actions/TrackActorAction.h"

KR_CLASS_IMPL(engine::actions::TrackActorAction, engine::actions::Action, "engine::actions::TrackActorAction")

namespace engine::actions {

TrackActorAction::~TrackActorAction() = default;

}  // namespace engine::actions
