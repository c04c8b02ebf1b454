#pragma once
// A sky plane: an actor class of its own, so that the class registry tells it apart; it adds no
// behaviour.

#include "engine/scene/ActorBase.h"

namespace engine {

class SkyPlaneActor : public ActorBase {
    KR_CLASS(SkyPlaneActor, ActorBase)

    SkyPlaneActor();
    ~SkyPlaneActor() override;
};

}  // namespace engine
