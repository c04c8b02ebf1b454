/*
 * Resets the size in initialize, so setSize has to come after it, and picks the mesh in created.
 */
#include "engine/scene/SpriteActor.h"

KR_CLASS_IMPL(engine::SpriteActor, engine::ActorBase, "engine::SpriteActor")

namespace engine {

SpriteActor::SpriteActor() = default;
SpriteActor::~SpriteActor() = default;

void SpriteActor::initialize() {
    ActorBase::initialize();
    m_size = {};
}

void SpriteActor::created() {
    ActorBase::created();
    setMesh(URI("builtin", "sprite"));
}

std::optional<BoundingBox> SpriteActor::getMeshBounds() const {
    // A size of 4 by 2 gives a box from (-2, -1, -0.5) to (2, 1, 0.5).
    return BoundingBox::fromSizeAndCenter({m_size.x, m_size.y, 1.0F}, {});
}

}  // namespace engine
