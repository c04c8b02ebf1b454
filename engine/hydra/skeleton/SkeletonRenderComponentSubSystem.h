#pragma once
// The render sub-system of SkeletonRenderComponent, made by the skeleton component system and owned by
// the world's render component system. It fills a component's mesh entries when the component is filed
// (a mesh source of the component's layout, one proxy and one render-queue entry per mesh, the default
// materials) and empties them when it is unfiled.
//
// Once a frame, in the skeleton system's phase 241 (after the render system interpolated the world
// matrices, before it refits its tree), the pose pass samples every filed skeleton that is not hidden
// at the interpolated time, the skeleton's clock less (1 - alpha) fixed steps, through the record's
// world matrix: it writes the record's world bounds (the union of each mesh's bind-pose box moved by
// each of its bones) and every mesh's matrices (a rigid mesh its bone's composite, a deformable one the
// palette of its binding's bones). Culled skeletons are sampled too, so that their bounds stay current.
//
// Each camera pass then appends one entry per mesh that is not hidden by a visibility track: rigid
// meshes drawn through their bone's composite, deformable ones through the view with the palette handed
// to their binding as "bone_matrices" (three rows of four floats a bone). Texture-coordinate tracks
// move the texture matrices of the maps they name. Nothing of this allocates once the entries exist.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Watched.h"
#include "engine/hydra/RenderComponentSubSystem.h"
#include "engine/math/BoundingBox.h"
#include "engine/resources/VertexDescription.h"
#include "os/model/Matrix.h"

namespace os::model {
class LocalPose;
class WorldPose;
}  // namespace os::model

namespace engine::hydra {

class SkeletonComponentSystem;
class SkeletonRenderComponent;
class SkeletonResourceInstance;
class World;
struct SkeletonMeshEntry;

class SkeletonRenderComponentSubSystem : public RenderComponentSubSystem {
    KR_CLASS(SkeletonRenderComponentSubSystem, RenderComponentSubSystem)

    // Entries whose colour's alpha lies below this are not drawn.
    static constexpr float kMinimumAlpha = 0.003921569F;

    SkeletonRenderComponentSubSystem(SkeletonComponentSystem& system, World& world);
    ~SkeletonRenderComponentSubSystem() override;

    // SkeletonRenderComponent.
    void getHandledTypes(std::vector<const casting::class_info*>& out) override;
    void becameRenderable(RenderComponent& component, RenderComponentRecord& record,
                          RenderQueueEntryPool& pool) override;
    void becameUnrenderable(RenderComponent& component, RenderComponentRecord& record,
                            RenderQueueEntryPool& pool) override;
    // Nothing: the pose pass writes the bounds.
    void prepare(float dt, float alpha) override;
    void render(std::vector<renderer::RenderQueueEntry*>& list, const renderer::RenderPassState& pass,
                const Matrix3& billboard, float alpha) override;

    // The frame's sampling, from the skeleton system's phase 241.
    void posePass(float alpha);
    // The component's bounds in model space at the skeleton's clock (not interpolated), without its
    // scale; empty without a skeleton.
    void localBounds(const SkeletonRenderComponent& component, BoundingBox& out);

    // The layout of every component without one of its own; a copy of the default skeleton layout at
    // first.
    [[nodiscard]] const VertexDescription& getDefaultVertexDescription() const {
        return m_default_vertex_description;
    }
    void setDefaultVertexDescription(const VertexDescription& layout) {
        m_default_vertex_description = layout;
    }

    // Null once the skeleton system's life has ended.
    [[nodiscard]] SkeletonComponentSystem* getSkeletonSystem() const { return m_skeleton_system.get(); }
    [[nodiscard]] const std::vector<RenderComponentRecord*>& getRecords() const { return m_records; }
    // The visibility of each bone the last pass computed (1 for a skeleton without visibility tracks).
    [[nodiscard]] const std::vector<float>& getBoneVisibility() const { return m_visibility; }

private:
    void ensureBones(std::int32_t bones);
    // Sets the instance's clock `offset` seconds back for the sampling, and forward again.
    void sampleWorldPose(SkeletonResourceInstance& instance, const os::model::Matrix4x4* offset, float back);
    [[nodiscard]] BoundingBox poseBounds(const SkeletonRenderComponent& component,
                                         const os::model::Matrix4x4* offset) const;
    void computeVisibility(const SkeletonRenderComponent& component,
                           const SkeletonResourceInstance& instance);
    void moveTextureCoordinates(SkeletonRenderComponent& component, const SkeletonResourceInstance& instance);

    Watched<SkeletonComponentSystem> m_skeleton_system;
    World* m_world;
    std::vector<RenderComponentRecord*> m_records;
    std::int32_t m_bone_capacity = 0;
    std::unique_ptr<os::model::LocalPose> m_scratch_local_pose;
    std::unique_ptr<os::model::WorldPose> m_scratch_world_pose;
    VertexDescription m_default_vertex_description;
    std::vector<SkeletonMeshEntry*> m_uv_meshes;
    std::vector<float> m_visibility;
    std::vector<std::uint8_t> m_visibility_seen;
    std::vector<os::model::Matrix3x4> m_palette;
};

}  // namespace engine::hydra
