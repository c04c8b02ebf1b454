#include "engine/models/DeformableSkeletalMeshProxy.h"

#include "engine/models/SkeletonMeshSource.h"

KR_CLASS_IMPL(engine::DeformableSkeletalMeshProxy, engine::SkeletonMeshResource,
              "engine::DeformableSkeletalMeshProxy")

namespace engine {

DeformableSkeletalMeshProxy::~DeformableSkeletalMeshProxy() = default;

const MeshBufferPair* DeformableSkeletalMeshProxy::buffers() const {
    return getSource() != nullptr ? &getSource()->getDeformableBuffers() : nullptr;
}

}  // namespace engine
