#pragma once
// One mesh of a skeleton mesh source as a mesh resource: it draws the mesh's range of the buffers the
// source keeps for its kind (RigidSkeletalMeshProxy, DeformableSkeletalMeshProxy) and owns no buffer
// itself. Its bounds are always there: the mesh's box in the pose the mesh was bound in.

#include <optional>

#include "engine/models/GrannyModel.h"
#include "engine/resources/MeshResource.h"

namespace engine {

struct MeshBufferPair;
class SkeletonMeshSource;

class SkeletonMeshResource : public MeshResource {
    KR_CLASS(SkeletonMeshResource, MeshResource)

    ~SkeletonMeshResource() override;

    // The source's getMeshProxy sets them once, having added the source as a dependency.
    void setSource(SkeletonMeshSource* source, int meshIndex);
    void setMeshEntry(const GrannyModel::MeshEntry* entry) { m_mesh_entry = entry; }
    [[nodiscard]] SkeletonMeshSource* getSource() const { return m_source; }
    [[nodiscard]] int getMeshIndex() const { return m_index; }
    // The skeleton model's entry of this mesh.
    [[nodiscard]] const GrannyModel::MeshEntry* getMeshEntry() const { return m_mesh_entry; }

    // The source's vertex buffer with this proxy's layout, then its index buffer.
    void bind(renderer::RenderBatch& batch) override;
    // The mesh's range of the index buffer, as triangles.
    void draw(renderer::RenderBatch& batch) override;
    // The box of the source's record of the mesh.
    [[nodiscard]] std::optional<BoundingBox> getBounds() const override;

protected:
    explicit SkeletonMeshResource(ResourceLoader* loader);
    // The source's pair of buffers this kind of mesh lies in.
    [[nodiscard]] virtual const MeshBufferPair* buffers() const = 0;

private:
    const GrannyModel::MeshEntry* m_mesh_entry = nullptr;
    SkeletonMeshSource* m_source = nullptr;
    int m_index = 0;
};

}  // namespace engine
