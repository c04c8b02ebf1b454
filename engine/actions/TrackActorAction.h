#pragma once
// A name kept in the class tree for scripts that test for it; it adds no behaviour to the action.

#include "engine/scene/actions/Action.h"

namespace engine::actions {

class TrackActorAction : public Action {
    KR_CLASS(TrackActorAction, Action)

    TrackActorAction() = default;
    ~TrackActorAction() override;
};

}  // namespace engine::actions
