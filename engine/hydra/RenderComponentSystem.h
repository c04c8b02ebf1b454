#pragma once
// The system that owns every render component of a world. It places each component behind its
// RenderComponentRecord in one block of the world's pool, keeps the visible ones in a static and a
// dynamic list, captures their transforms and colours once per fixed step and interpolates them
// every frame, keeps two AABB trees (static and dynamic records) for culling and picking, and hands
// each component to the render sub-system registered for its class.
//
// Phases (priority 255, after everything else of the same phase):
//   fixed 1     marks that a capture is due;
//   240         dynamic records: the first frame captures every one as it stands; a frame after one
//               or more fixed steps captures once (previous = current, current = the object's world
//               transform with the component's scale, captured colour = the inherited colour); every
//               frame then sets world matrix = toMatrix(lerp(previous, current, alpha)). A record whose
//               snap bit is set (new, re-filed, teleported) takes the captured state as both;
//   245         every sub-system prepares (fills its records' world bounds); the static tree is
//               rebuilt when static records were added;
//   247         the dynamic tree takes every cullable dynamic record's bounds (a leaf's box only grows
//               until the record leaves it), then one incremental pass.
// Static records are captured and bounded once, when they are filed, with the component's own colour.
//
// After the world's update, each camera pass calls render: with frustum culling on, both trees are
// walked against the pass's frustum and the records below them marked culled or not (a box that
// touches a plane is not outside it), then every sub-system appends its entries, then the debug boxes
// (records' bounds, tree nodes) when asked for. The culled marks stay until the next pass culls, so
// each pass culls for its own camera. rayPick answers the components whose world bounds a segment's
// ray enters, nearest first.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/hydra/AabbTree.h"
#include "engine/hydra/ComponentSystem.h"
#include "engine/hydra/RenderQueueEntryPool.h"
#include "engine/hydra/Transform.h"
#include "engine/math/BoundingBox.h"
#include "engine/math/Color.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace engine {
class DynamicMeshResource;
class Material;
class MaterialBinding;
struct Frustum;
}  // namespace engine

namespace engine::renderer {
struct RenderPassState;
struct RenderQueueEntry;
}  // namespace engine::renderer

namespace engine::hydra {

class DefaultRenderComponentSubSystem;
class GameObject;
class RenderComponent;
class RenderComponentSubSystem;
struct RenderComponentRecord;

class RenderComponentSystem : public ComponentSystem {
    KR_CLASS(RenderComponentSystem, ComponentSystem)

    static constexpr std::uint32_t kCapturePhase = 1;
    static constexpr std::uint32_t kInterpolatePhase = 240;
    static constexpr std::uint32_t kPreparePhase = 245;
    static constexpr std::uint32_t kRefitPhase = 247;
    static constexpr std::uint32_t kPriority = 255;
    // Static-tree rebuilds pair sets of up to this many leaves bottom-up.
    static constexpr int kBottomUpThreshold = 128;
    static constexpr std::size_t kClassBuckets = 100;

    enum CullingMode : std::int32_t { CullingOff = 0, FrustumCulling = 1 };
    // The z offset of the debug boxes' lines, so that they show on the faces they lie on.
    static constexpr float kDebugDepthOffset = 0.05F;

    // One render component a pick's ray hit.
    struct RayPickResult {
        RenderComponentRecord* record = nullptr;
        // Along the normalised ray, where it enters the record's world bounds (0 when it starts
        // inside) and where it leaves them.
        float entry_distance = 0.0F;
        float exit_distance = 0.0F;
        // origin + entry_distance * direction.
        Vector3<float> hit_point;
        Vector3<float> origin;
        Vector3<float> direction;

        // The hit's ray in the space of the component's game object (its world transform undone,
        // the component's scale not): from the hit point towards the exit point.
        [[nodiscard]] Ray getLocalRay() const;
        [[nodiscard]] GameObject* getGameObject() const;
    };

    RenderComponentSystem();
    ~RenderComponentSystem() override;

    // {1, 255}, {240, 255}, {245, 255}, {247, 255}.
    void getUpdatePhases(std::vector<UpdatePhase>& out) override;
    // Every class a sub-system handles.
    void getComponentTypes(std::vector<const casting::class_info*>& out) override;
    // Keeps the pool, adds the default sub-system, and adds a TextureAnimationComponentSystem to the
    // world when it has none.
    void attach(const MempoolPtr* pool) override;
    void update(std::uint32_t phase, float dt) override;
    void variableUpdate(std::uint32_t phase, float dt, float alpha) override;
    // The record and the component in one 16-byte-aligned block; null, with a diagnostic, for a class
    // no sub-system handles and when the pool has no room.
    Component* createComponent(const casting::class_info& cls) override;
    void destroyComponent(Component* component) override;

    // Adopts the sub-system and maps each class it handles to it, unless another sub-system handles
    // that class already (the first keeps it). A sub-system of exactly the class of one already
    // added is deleted. Answers the sub-system of that class the system now holds.
    RenderComponentSubSystem* addSubSystem(std::unique_ptr<RenderComponentSubSystem> subSystem);
    // The sub-system mapped to exactly `cls`, or null.
    [[nodiscard]] RenderComponentSubSystem* getSubSystemFor(const casting::class_info& cls) const;
    [[nodiscard]] const std::vector<std::unique_ptr<RenderComponentSubSystem>>& getSubSystems() const {
        return m_sub_systems;
    }
    [[nodiscard]] DefaultRenderComponentSubSystem* getDefaultSubSystem() const {
        return m_default_sub_system;
    }

    // From RenderComponent::updateVisibility only.
    void visibilityChanged(RenderComponent& component, bool visible);
    // Files the record (when not listed): a static object's record is captured and bounded at once
    // and goes into the static tree; a dynamic one is captured at the next variable phase 240. Then
    // the sub-system's becameRenderable.
    void becameVisible(RenderComponentRecord& record);
    // Unfiles the record (when listed): out of its list, the sub-system's becameUnrenderable, out of
    // its tree.
    void becameInvisible(RenderComponentRecord& record);
    // A listed record moves between the static and the dynamic list.
    void onStaticChanged(RenderComponent& component);
    // Both transforms become the captured state, so that the jump is not interpolated; the matrix
    // follows at the next phase 240 (a static record keeps its own).
    void onTeleported(RenderComponent& component);

    // The object's world transform with the component's scale applied to the linear part, as a
    // capture takes it: the scale acts in object space, before the world transform.
    [[nodiscard]] static Transform capturedState(const RenderComponent& component);

    // One camera pass: culls against the pass's frustum when culling is on, lets every sub-system
    // append its entries to `list`, then the debug boxes that are switched on. `alpha` is the world's
    // interpolation factor.
    void render(std::vector<renderer::RenderQueueEntry*>& list, const renderer::RenderPassState& pass,
                float alpha);
    // Replaces `results` with the components whose world bounds the ray from `start` through `end`
    // enters, among those whose tree leaves the segment touches, nearest entry first (equal ones by
    // component id). A layer mask other than 0 passes only objects that share a layer bit with it.
    void rayPick(const Vector3<float>& start, const Vector3<float>& end, std::vector<RayPickResult>& results,
                 std::uint32_t layerMask = 0);
    // What a pass with culling on does first: the records below tree nodes outside the frustum are
    // marked culled, the others cleared (a node that straddles a plane is walked into).
    void cull(const Frustum& frustum);
    // 0 off, 1 frustum culling. Switching to 0 clears the culled marks of every record in the
    // trees; any other value neither culls nor clears, so the marks keep their last state.
    void setCullingMode(std::int32_t mode);
    // Debug boxes: the world bounds of every listed record, in white.
    void setRenderAabbs(bool on) { m_render_aabbs = on; }
    [[nodiscard]] bool getRenderAabbs() const { return m_render_aabbs; }
    // Debug boxes: every node of the dynamic tree in magenta, then of the static one in yellow;
    // leaves opaque, internal nodes half transparent.
    void setRenderAabbTree(bool on) { m_render_aabb_tree = on; }
    [[nodiscard]] bool getRenderAabbTree() const { return m_render_aabb_tree; }
    // Appends a line box of `box` in `colour` to the pass, from entries the system keeps for it and
    // reuses every pass; sorted by (key << 8) | the box's number in this pass. Sub-systems draw their
    // own debug boxes through it. Nothing when the built-in line material does not load.
    void drawDebugBox(std::vector<renderer::RenderQueueEntry*>& list, const renderer::RenderPassState& pass,
                      const BoundingBox& box, const Color<float>& colour, std::int32_t key);
    // The debug boxes appended since the start of the last render.
    [[nodiscard]] std::size_t getDebugBoxCount() const { return m_debug_used; }
    [[nodiscard]] const std::shared_ptr<Material>& getDebugMaterial() const { return m_debug_material; }

    [[nodiscard]] const std::vector<RenderComponentRecord*>& getDynamicRecords() const { return m_dynamic; }
    [[nodiscard]] const std::vector<RenderComponentRecord*>& getStaticRecords() const { return m_static; }
    [[nodiscard]] AabbTree& getDynamicTree() { return m_dynamic_tree; }
    [[nodiscard]] AabbTree& getStaticTree() { return m_static_tree; }
    [[nodiscard]] RenderQueueEntryPool& getEntryPool() { return m_entry_pool; }
    [[nodiscard]] std::int32_t getComponentCount() const { return m_component_count; }
    [[nodiscard]] bool isInitialised() const { return m_initialised; }
    [[nodiscard]] bool isCaptureNeeded() const { return m_capture_needed; }
    [[nodiscard]] bool hasStaticTreeChanged() const { return m_static_tree_changed; }
    [[nodiscard]] std::int32_t getCullingMode() const { return m_culling_mode; }

private:
    struct ClassHash {
        std::size_t operator()(const casting::class_info* cls) const {
            return static_cast<std::size_t>(cls->m_id);
        }
    };

    void interpolate(float alpha);
    void refitDynamicTree();
    // The tags of the trees' nodes: what the last pass wrote to every record below.
    static constexpr std::uint8_t kTreeCulled = 1;
    static constexpr std::uint8_t kTreeDrawn = 2;
    static constexpr std::uint8_t kAllPlanes = 0x3F;
    struct Walk {
        AabbTree::Node* node;
        // The frustum planes the node's parent straddles.
        std::uint8_t planes;
    };
    void cullTree(AabbTree& tree, const Frustum& frustum);
    void markSubtree(AabbTree::Node* top, std::uint8_t tag);
    void drawTree(std::vector<renderer::RenderQueueEntry*>& list, const renderer::RenderPassState& pass,
                  const AabbTree& tree, const Color<float>& colour, std::int32_t& key);
    // The line material (a copy of the built-in one with the depth offset) and the box mesh; false
    // while they cannot be made.
    bool prepareDebugResources();
    // current = previous = captured state, both colours the inherited colour, snap cleared.
    static void captureAfresh(RenderComponentRecord& record);

    const MempoolPtr* m_pool = nullptr;
    std::int32_t m_component_count = 0;
    RenderQueueEntryPool m_entry_pool;
    std::unordered_map<const casting::class_info*, RenderComponentSubSystem*, ClassHash> m_class_map;
    std::vector<std::unique_ptr<RenderComponentSubSystem>> m_sub_systems;
    DefaultRenderComponentSubSystem* m_default_sub_system = nullptr;
    std::vector<RenderComponentRecord*> m_dynamic;
    std::vector<RenderComponentRecord*> m_static;
    std::int32_t m_culling_mode = CullingOff;
    bool m_initialised = false;
    bool m_capture_needed = false;
    bool m_render_aabbs = false;
    bool m_render_aabb_tree = false;
    std::shared_ptr<Material> m_debug_material;
    std::shared_ptr<MaterialBinding> m_debug_binding;
    std::shared_ptr<DynamicMeshResource> m_debug_mesh;
    std::vector<renderer::RenderQueueEntry*> m_debug_entries;
    std::size_t m_debug_used = 0;
    bool m_debug_failed = false;
    std::vector<Walk> m_walk;
    std::vector<AabbTree::Node*> m_marks;
    std::vector<AabbTree::Node*> m_candidates;
    // Dynamic first: the records' leaves go before the trees.
    AabbTree m_dynamic_tree;
    AabbTree m_static_tree;
    bool m_static_tree_changed = false;
};

}  // namespace engine::hydra
