/*
 * Finds a deformable mesh's buffers and skinnable geometry in its mesh source on each call instead
 * of keeping pointers of its own, so both lookups give null while no source is set.
 */
#include "engine/models/DeformableSkeletalMeshProxy.h"

#include "engine/models/SkeletonMeshSource.h"

KR_CLASS_IMPL(engine::DeformableSkeletalMeshProxy, engine::SkeletonMeshResource,
              "engine::DeformableSkeletalMeshProxy")

namespace engine {

DeformableSkeletalMeshProxy::~DeformableSkeletalMeshProxy() = default;

const MeshBufferPair* DeformableSkeletalMeshProxy::buffers() const {
    return getSource() != nullptr ? &getSource()->getDeformableBuffers() : nullptr;
}

const MeshResource::SkinnableGeometry* DeformableSkeletalMeshProxy::getSkinnableGeometry() const {
    const SkeletonMeshSource::MeshRecord* record =
        getSource() != nullptr ? getSource()->getMeshRecord(getMeshIndex()) : nullptr;
    // The pointer leads into the source's record, so it must not be used after that record is
    // gone.
    return record != nullptr && record->skinnable ? &*record->skinnable : nullptr;
}

}  // namespace engine
