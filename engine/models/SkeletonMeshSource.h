#pragma once
// The vertex and index data of every mesh of one skeleton resource, laid out for one vertex layout:
// rigid meshes (bound to one bone as a whole) share one pair of buffers in the layout without its bone
// elements, deformable meshes another pair in the layout as asked for. Each mesh is drawn through a
// proxy that draws its range of its pair; the proxies are cached weakly, one per mesh.
//
// Made by its skeleton resource (SkeletonResource::getMeshSource), which it keeps alive as a
// dependency; filled by the mesh builder (GrannyMeshBuilder::buildMeshSource), again after a loss of
// the drawing context into the same buffers.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/models/MeshBufferPair.h"
#include "engine/models/MeshRange.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resource.h"
#include "engine/resources/VertexDescription.h"

namespace engine {

class GrannyFileResumeToken;
class HardwareMeshBuffer;
class SkeletonMeshResource;
class SkeletonResource;

class SkeletonMeshSource : public Resource {
    KR_CLASS(SkeletonMeshSource, Resource)

    // One per mesh of the model, in mesh order. A deformable mesh keeps a copy of its vertices while
    // the device's OpenGL version calls for the fixed-function renderer, which skins on the CPU.
    struct MeshRecord {
        MeshRange range;
        std::weak_ptr<SkeletonMeshResource> proxy;
        std::optional<MeshResource::SkinnableGeometry> skinnable;
    };

    explicit SkeletonMeshSource(ResourceLoader* loader);
    ~SkeletonMeshSource() override;

    [[nodiscard]] SkeletonResource* getSkeleton() const { return m_skeleton; }
    void setSkeleton(SkeletonResource* skeleton) { m_skeleton = skeleton; }
    // The layout it was asked for: its key in the skeleton's cache.
    [[nodiscard]] const VertexDescription& getVertexDescription() const { return m_vertex_description; }
    void setVertexDescription(const VertexDescription& layout) { m_vertex_description = layout; }

    // The mesh's proxy, made when none is alive: a deformable one for a mesh whose entry is marked
    // deformable, else a rigid one. The index must be one of the model's meshes; null when the source is
    // not owned by a shared pointer.
    [[nodiscard]] std::shared_ptr<SkeletonMeshResource> getMeshProxy(int meshIndex);

    [[nodiscard]] std::vector<MeshRecord>& getMeshRecords() { return m_meshes; }
    [[nodiscard]] const std::vector<MeshRecord>& getMeshRecords() const { return m_meshes; }
    [[nodiscard]] const MeshRecord* getMeshRecord(int meshIndex) const;

    [[nodiscard]] MeshBufferPair& getRigidBuffers() { return m_rigid; }
    [[nodiscard]] const MeshBufferPair& getRigidBuffers() const { return m_rigid; }
    [[nodiscard]] const VertexDescription& getRigidVertexDescription() const {
        return m_rigid_vertex_description;
    }
    void setRigidVertexDescription(const VertexDescription& layout) { m_rigid_vertex_description = layout; }
    [[nodiscard]] MeshBufferPair& getDeformableBuffers() { return m_deformable; }
    [[nodiscard]] const MeshBufferPair& getDeformableBuffers() const { return m_deformable; }
    [[nodiscard]] const VertexDescription& getDeformableVertexDescription() const {
        return m_deformable_vertex_description;
    }
    void setDeformableVertexDescription(const VertexDescription& layout) {
        m_deformable_vertex_description = layout;
    }
    // Asks the manager for the pair's missing buffers and keeps them among the dependencies; false when
    // no buffer can be made (no renderer installed its buffer loader).
    [[nodiscard]] bool ensureBuffers(MeshBufferPair& pair);

    // Through the model loader's hooks, when suspending loses the drawing context: the buffers are
    // filled again from the file.
    void onSuspend();
    void onResume();
    [[nodiscard]] bool holdsResumeToken() const { return m_resume_token != nullptr; }

private:
    std::shared_ptr<GrannyFileResumeToken> m_resume_token;
    SkeletonResource* m_skeleton = nullptr;
    std::vector<MeshRecord> m_meshes;
    VertexDescription m_vertex_description;
    MeshBufferPair m_rigid;
    VertexDescription m_rigid_vertex_description;
    MeshBufferPair m_deformable;
    VertexDescription m_deformable_vertex_description;
};

}  // namespace engine
