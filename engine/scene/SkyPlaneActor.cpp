/*
 * Registers the class under its name and defines its empty constructor and destructor.
 */
#include "engine/scene/SkyPlaneActor.h"

KR_CLASS_IMPL(engine::SkyPlaneActor, engine::ActorBase, "engine::SkyPlaneActor")

namespace engine {

SkyPlaneActor::SkyPlaneActor() = default;
SkyPlaneActor::~SkyPlaneActor() = default;

}  // namespace engine
