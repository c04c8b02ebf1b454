#pragma once
// A mesh bound to one bone as a whole: it lies in the source's rigid buffers, in the layout without
// bone elements, and is moved by its bone's matrix.

#include "engine/models/SkeletonMeshResource.h"

namespace engine {

class RigidSkeletalMeshProxy final : public SkeletonMeshResource {
    KR_CLASS(RigidSkeletalMeshProxy, SkeletonMeshResource)

    explicit RigidSkeletalMeshProxy(ResourceLoader* loader) : SkeletonMeshResource(loader) {}
    ~RigidSkeletalMeshProxy() override;

protected:
    [[nodiscard]] const MeshBufferPair* buffers() const override;
};

}  // namespace engine
