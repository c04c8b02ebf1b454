#pragma once
// One drawn mesh of a skeleton render component: the mesh's proxy, the render-queue entry it is drawn
// through (from the render system's pool, reused every frame), the model's entry of the mesh (bones,
// material maps, flags), the centre of its box, the matrices the pose pass writes for it, and its
// material binding (which the entry holds too).

#include <memory>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/models/GrannyModel.h"
#include "os/model/Matrix.h"

namespace engine {
class MaterialBinding;
class SkeletonMeshResource;
}  // namespace engine

namespace engine::renderer {
struct RenderQueueEntry;
}

namespace engine::hydra {

struct SkeletonMeshEntry {
    std::shared_ptr<SkeletonMeshResource> mesh;
    renderer::RenderQueueEntry* entry = nullptr;
    const GrannyModel::MeshEntry* modelMesh = nullptr;
    // In model space, in the pose the mesh was bound in.
    Vector3<float> centre;
    // A rigid mesh: its bone's composite in world space (the kit's row-vector form).
    os::model::Matrix4x4 matrix = os::model::identityMatrix();
    // A deformable mesh: the skinning palette of the bones of its binding, three rows of four floats a
    // bone, as the material's "bone_matrices" takes it.
    std::vector<Vector4<float>> palette;
    std::shared_ptr<MaterialBinding> binding;
};

}  // namespace engine::hydra
