/*
 * Points the base class's bind and draw at the source's rigid buffers, or at null, which both
 * skip, before a source is set.
 */
#include "engine/models/RigidSkeletalMeshProxy.h"

#include "engine/models/SkeletonMeshSource.h"

KR_CLASS_IMPL(engine::RigidSkeletalMeshProxy, engine::SkeletonMeshResource, "engine::RigidSkeletalMeshProxy")

namespace engine {

RigidSkeletalMeshProxy::~RigidSkeletalMeshProxy() = default;

const MeshBufferPair* RigidSkeletalMeshProxy::buffers() const {
    return getSource() != nullptr ? &getSource()->getRigidBuffers() : nullptr;
}

}  // namespace engine
