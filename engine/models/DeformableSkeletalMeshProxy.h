#pragma once
// A mesh whose vertices blend several bones: it lies in the source's deformable buffers, in the layout
// as asked for, and is moved by the skinning palette of its bones.

#include "engine/models/SkeletonMeshResource.h"

namespace engine {

class DeformableSkeletalMeshProxy final : public SkeletonMeshResource {
    KR_CLASS(DeformableSkeletalMeshProxy, SkeletonMeshResource)

    explicit DeformableSkeletalMeshProxy(ResourceLoader* loader) : SkeletonMeshResource(loader) {}
    ~DeformableSkeletalMeshProxy() override;

    // The source's copy of this mesh, when it keeps one.
    [[nodiscard]] const SkinnableGeometry* getSkinnableGeometry() const override;

protected:
    [[nodiscard]] const MeshBufferPair* buffers() const override;
};

}  // namespace engine
