#include "engine/hydra/RenderComponentSystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultRenderComponentSubSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderComponentSubSystem.h"
#include "engine/hydra/TextureAnimationComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/math/Frustum.h"
#include "engine/math/Matrix3.h"
#include "engine/math/Matrix4.h"
#include "engine/memory/Mempool.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/DynamicMeshResource.h"
#include "engine/resources/DynamicMeshVertex.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/VertexDescription.h"

KR_CLASS_IMPL(engine::hydra::RenderComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::RenderComponentSystem")
KR_CLASS_METADATA(engine::hydra::RenderComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::RenderComponentSystem>())

namespace engine::hydra {

namespace {

constexpr std::size_t kBlockAlignment = 16;

// Swaps the last element into `index` and shrinks the list.
void removeAt(std::vector<RenderComponentRecord*>& list, std::int32_t index) {
    const auto at = static_cast<std::size_t>(index);
    RenderComponentRecord* const last = list.back();
    list[at] = last;
    last->index = index;
    list.pop_back();
}

// Billboards turn to face the camera, so whatever their turn, they stay inside the cube whose side
// is the largest extent of their bounds.
BoundingBox billboardBounds(const BoundingBox& bounds) {
    const Vector3<float> extent = bounds.max - bounds.min;
    const float side = std::max({extent.x, extent.y, extent.z});
    return BoundingBox::fromSizeAndCenter({side, side, side}, (bounds.min + bounds.max) * 0.5F);
}

}  // namespace

RenderComponentSystem::RenderComponentSystem() {
    m_class_map.reserve(kClassBuckets);
}

RenderComponentSystem::~RenderComponentSystem() = default;

void RenderComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& out) {
    out.push_back({kCapturePhase, kPriority});
    out.push_back({kInterpolatePhase, kPriority});
    out.push_back({kPreparePhase, kPriority});
    out.push_back({kRefitPhase, kPriority});
}

void RenderComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    for (const auto& [cls, subSystem] : m_class_map) {
        out.push_back(cls);
    }
}

void RenderComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
    if (m_default_sub_system == nullptr) {
        m_default_sub_system = static_cast<DefaultRenderComponentSubSystem*>(
            addSubSystem(std::make_unique<DefaultRenderComponentSubSystem>()));
    }
    World* const world = getWorld();
    if (world != nullptr && world->getComponentSystem<TextureAnimationComponentSystem>() == nullptr) {
        world->addComponentSystem(std::make_unique<TextureAnimationComponentSystem>());
    }
}

void RenderComponentSystem::update(std::uint32_t phase, float /*dt*/) {
    if (phase == kCapturePhase) {
        m_capture_needed = true;
    }
}

void RenderComponentSystem::variableUpdate(std::uint32_t phase, float dt, float alpha) {
    switch (phase) {
        case kInterpolatePhase:
            interpolate(alpha);
            break;
        case kPreparePhase:
            for (const std::unique_ptr<RenderComponentSubSystem>& subSystem : m_sub_systems) {
                subSystem->prepare(dt, alpha);
            }
            if (m_static_tree_changed) {
                m_static_tree.optimizeTopDown(kBottomUpThreshold);
                m_static_tree_changed = false;
            }
            break;
        case kRefitPhase:
            refitDynamicTree();
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Capture and interpolation

Transform RenderComponentSystem::capturedState(const RenderComponent& component) {
    GameObject* const object = component.getGameObjectPointer();
    Transform state = object != nullptr ? object->ensureTransform()->getWorldTransform() : Transform();
    if (const std::optional<Vector3<float>>& scale = component.getOptionalScale()) {
        // toMatrix is R(rotation) * linear: scaling the columns of the linear part applies the scale
        // to the mesh before anything of the world transform, shear included.
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 3; ++row) {
                state.linear(row, column) *= (*scale)[column];
            }
        }
    }
    return state;
}

void RenderComponentSystem::captureAfresh(RenderComponentRecord& record) {
    const RenderComponent& component = *record.component();
    record.current = capturedState(component);
    record.previous = record.current;
    record.captured_color = component.getGlobalColor();
    record.draw_color = record.captured_color;
    record.set(RenderComponentRecord::kSnap, false);
}

void RenderComponentSystem::interpolate(float alpha) {
    if (!m_initialised) {
        for (RenderComponentRecord* const record : m_dynamic) {
            captureAfresh(*record);
            record->world_matrix = record->current.toMatrix();
        }
        m_initialised = true;
    } else if (m_capture_needed) {
        for (RenderComponentRecord* const record : m_dynamic) {
            const RenderComponent& component = *record->component();
            record->captured_color = component.getGlobalColor();
            record->previous = record->current;
            record->current = capturedState(component);
            if (record->has(RenderComponentRecord::kSnap)) {
                record->previous = record->current;
                record->set(RenderComponentRecord::kSnap, false);
            }
            record->world_matrix = Transform::lerp(record->previous, record->current, alpha).toMatrix();
            record->draw_color = record->captured_color;
        }
    } else {
        for (RenderComponentRecord* const record : m_dynamic) {
            if (record->has(RenderComponentRecord::kSnap)) {
                captureAfresh(*record);
            }
            record->world_matrix = Transform::lerp(record->previous, record->current, alpha).toMatrix();
        }
    }
    m_capture_needed = false;
}

void RenderComponentSystem::refitDynamicTree() {
    for (RenderComponentRecord* const record : m_dynamic) {
        if (!record->has(RenderComponentRecord::kCullable)) {
            continue;
        }
        const BoundingBox box = record->component()->getBillboardMode() != RenderComponent::NoBillboarding
                                    ? billboardBounds(record->world_bounds)
                                    : record->world_bounds;
        if (record->tree_leaf == nullptr) {
            record->tree_leaf = m_dynamic_tree.insert(box, record);
        } else {
            m_dynamic_tree.update(record->tree_leaf, box);
        }
    }
    m_dynamic_tree.optimizeIncremental(1);
}

// ---------------------------------------------------------------------------------------------
// Components

Component* RenderComponentSystem::createComponent(const casting::class_info& cls) {
    const auto mapped = m_class_map.find(&cls);
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (mapped == m_class_map.end() || metadata == nullptr || metadata->constructInPlace == nullptr) {
        dbg::print("RenderComponentSystem::createComponent - WARNING - no sub-system draws %s", cls.m_name);
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print("RenderComponentSystem::createComponent - WARNING - the world has no memory pool");
        return nullptr;
    }
    void* const block =
        mempool_memalign(m_pool->get(), kBlockAlignment, sizeof(RenderComponentRecord) + cls.m_size);
    if (block == nullptr) {
        dbg::print("RenderComponentSystem::createComponent - WARNING - the world's pool is out of memory");
        return nullptr;
    }
    auto* const record = new (block) RenderComponentRecord();
    record->sub_system = mapped->second;
    auto* const component = static_cast<Component*>(
        metadata->constructInPlace(static_cast<unsigned char*>(block) + sizeof(RenderComponentRecord)));
    ++m_component_count;
    return component;
}

void RenderComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    RenderComponentRecord* const record = RenderComponentRecord::of(static_cast<RenderComponent*>(component));
    becameInvisible(*record);
    ClassMetadata::of(Component::staticClassInfo())->destroyInPlace(component);
    record->~RenderComponentRecord();
    mempool_free(m_pool->get(), record);
    --m_component_count;
}

// ---------------------------------------------------------------------------------------------
// Sub-systems

RenderComponentSubSystem* RenderComponentSystem::addSubSystem(
    std::unique_ptr<RenderComponentSubSystem> subSystem) {
    if (!subSystem) {
        return nullptr;
    }
    for (const std::unique_ptr<RenderComponentSubSystem>& present : m_sub_systems) {
        if (&present->classInfo() == &subSystem->classInfo()) {
            return present.get();
        }
    }
    RenderComponentSubSystem* const added = subSystem.get();
    added->m_render_system = this;
    m_sub_systems.push_back(std::move(subSystem));

    std::vector<const casting::class_info*> classes;
    added->getHandledTypes(classes);
    for (const casting::class_info* const cls : classes) {
        if (cls == nullptr || !cls->isA(RenderComponent::staticClassInfo())) {
            dbg::print(
                "RenderComponentSystem::addSubSystem - WARNING - %s offers %s, which is no render component "
                "class",
                added->classInfo().m_name, cls == nullptr ? "nothing" : cls->m_name);
            continue;
        }
        const auto present = m_class_map.find(cls);
        if (present != m_class_map.end()) {
            dbg::print(
                "RenderComponentSystem::addSubSystem - '%s' is already managed by '%s', but '%s' is also "
                "trying to provide it",
                cls->m_name, present->second->classInfo().m_name, added->classInfo().m_name);
            continue;
        }
        m_class_map.emplace(cls, added);
        if (World* const world = getWorld()) {
            world->addComponentSystemTypeMapping(this, *cls);
        }
    }
    return added;
}

RenderComponentSubSystem* RenderComponentSystem::getSubSystemFor(const casting::class_info& cls) const {
    const auto found = m_class_map.find(&cls);
    return found == m_class_map.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------------------------
// Filing

void RenderComponentSystem::visibilityChanged(RenderComponent& component, bool visible) {
    RenderComponentRecord& record = *RenderComponentRecord::of(&component);
    if (visible) {
        becameVisible(record);
    } else {
        becameInvisible(record);
    }
}

void RenderComponentSystem::becameVisible(RenderComponentRecord& record) {
    RenderComponent& component = *record.component();
    GameObject* const object = component.getGameObjectPointer();
    // A component whose object is gone (or not there yet) is never filed: nothing would unfile it.
    if (record.has(RenderComponentRecord::kListed) || component.isDestroyed() || object == nullptr ||
        object->isDestroyed()) {
        return;
    }
    const bool isStatic = object->isStatic();
    record.set(RenderComponentRecord::kStatic, isStatic);
    // Marks a pass left while the record was out of the trees: no walk would clear them again
    // once culling is off.
    record.flags = static_cast<std::uint16_t>(record.flags & ~RenderComponentRecord::kCulledMask);
    if (isStatic) {
        record.index = static_cast<std::int32_t>(m_static.size());
        m_static.push_back(&record);
        record.current = object->ensureTransform()->getWorldTransform();
        record.previous = record.current;
        record.world_matrix = record.current.toMatrix();
        record.captured_color = component.getColor();
        record.draw_color = record.captured_color;
        BoundingBox local;
        component.getLocalBounds(local);
        record.world_bounds = local.transformed(record.world_matrix);
        if (component.hasScale()) {
            record.current = capturedState(component);
            record.previous = record.current;
            record.world_matrix = record.current.toMatrix();
        }
        record.tree_leaf = m_static_tree.insert(record.world_bounds, &record);
        m_static_tree_changed = true;
    } else {
        record.index = static_cast<std::int32_t>(m_dynamic.size());
        m_dynamic.push_back(&record);
        // Captured as it stands at the next phase 240, whatever it showed when it was listed last.
        record.set(RenderComponentRecord::kSnap, true);
    }
    if (record.sub_system != nullptr) {
        record.sub_system->becameRenderable(component, record, m_entry_pool);
    }
    record.set(RenderComponentRecord::kListed, true);
}

void RenderComponentSystem::becameInvisible(RenderComponentRecord& record) {
    if (!record.has(RenderComponentRecord::kListed)) {
        return;
    }
    const bool isStatic = record.has(RenderComponentRecord::kStatic);
    removeAt(isStatic ? m_static : m_dynamic, record.index);
    record.index = -1;
    if (record.sub_system != nullptr) {
        record.sub_system->becameUnrenderable(*record.component(), record, m_entry_pool);
    }
    record.set(RenderComponentRecord::kListed, false);
    if (record.tree_leaf != nullptr) {
        (isStatic ? m_static_tree : m_dynamic_tree).remove(record.tree_leaf);
        record.tree_leaf = nullptr;
    }
}

void RenderComponentSystem::onStaticChanged(RenderComponent& component) {
    RenderComponentRecord& record = *RenderComponentRecord::of(&component);
    if (record.has(RenderComponentRecord::kListed)) {
        becameInvisible(record);
        becameVisible(record);
    }
}

void RenderComponentSystem::onTeleported(RenderComponent& component) {
    RenderComponentRecord& record = *RenderComponentRecord::of(&component);
    record.current = capturedState(component);
    record.previous = record.current;
}

// ---------------------------------------------------------------------------------------------
// Camera passes

namespace {

Matrix4 matrixOf(const float* m) {
    Matrix4 out;
    for (int k = 0; k < 16; ++k) {
        out.m[k] = m[k];
    }
    return out;
}

void markCulled(RenderComponentRecord& record, bool culled) {
    const auto bits = static_cast<std::uint16_t>(
        culled && record.has(RenderComponentRecord::kCullable) ? RenderComponentRecord::kCulled : 0U);
    record.flags = static_cast<std::uint16_t>((record.flags & ~RenderComponentRecord::kCulledMask) | bits);
}

// Frustum::classify over the planes whose bits `planes` holds: a box inside a node lies inside every
// plane the node lies inside, so those are not tested again below it. `straddled` gets the planes
// the box crosses.
int classifyAgainst(const Frustum& frustum, const BoundingBox& box, std::uint8_t planes,
                    std::uint8_t& straddled) {
    const Vector3<float> center = (box.min + box.max) * 0.5F;
    const Vector3<float> extent = (box.max - box.min) * 0.5F;
    straddled = 0;
    for (int i = 0; i < 6; ++i) {
        if ((planes & (1U << i)) == 0) {
            continue;
        }
        const Plane& p = frustum.planes[i];
        const float s = p.d + Vector3<float>::dot(p.normal, center);
        const float r = (extent.x * std::fabs(p.normal.x) + extent.y * std::fabs(p.normal.y)) +
                        extent.z * std::fabs(p.normal.z);
        if (s - r > 0.0F) {
            return Frustum::Outside;
        }
        if (s + r >= 0.0F) {
            straddled = static_cast<std::uint8_t>(straddled | (1U << i));
        }
    }
    return straddled != 0 ? Frustum::Crossing : Frustum::Inside;
}

// The line box of a unit cube centred on the origin, as separate segments.
void fillBoxLines(DynamicMeshResource& mesh) {
    static constexpr float kCorners[8][3] = {
        {-0.5F, -0.5F, 0.5F},  {0.5F, -0.5F, 0.5F},  {0.5F, 0.5F, 0.5F},  {-0.5F, 0.5F, 0.5F},
        {-0.5F, -0.5F, -0.5F}, {0.5F, -0.5F, -0.5F}, {0.5F, 0.5F, -0.5F}, {-0.5F, 0.5F, -0.5F},
    };
    static constexpr int kEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 3, 7,
                                       1, 5, 2, 6, 4, 5, 5, 6, 6, 7, 7, 4};
    mesh.reset(VertexDescription::predefinedVertex(), MeshResource::LineList, 24);
    for (const int corner : kEdges) {
        const float* const c = kCorners[corner];
        mesh.addVertex(DynamicMeshVertex(Vector3<float>(c[0], c[1], c[2])));
    }
    mesh.flush();
}

}  // namespace

void RenderComponentSystem::render(std::vector<renderer::RenderQueueEntry*>& list,
                                   const renderer::RenderPassState& pass, float alpha) {
    m_debug_used = 0;
    const renderer::TransformBlock& block = pass.transforms;
    const Vector3<float> forward(block.forward[0], block.forward[1], block.forward[2]);
    const Vector3<float> up(block.up[0], block.up[1], block.up[2]);
    const Vector3<float> side = Vector3<float>::cross(forward, up);
    Matrix3 billboard;
    for (int r = 0; r < 3; ++r) {
        billboard(r, 0) = side[r];
        billboard(r, 1) = up[r];
        billboard(r, 2) = -forward[r];
    }
    if (m_culling_mode == FrustumCulling) {
        cull(Frustum(matrixOf(block.projection), matrixOf(block.view)));
    }
    // By index: a sub-system may add another while it draws.
    for (std::size_t i = 0; i < m_sub_systems.size(); ++i) {
        m_sub_systems[i]->render(list, pass, billboard, alpha);
    }
    if (m_render_aabbs) {
        const Color<float> white(1.0F, 1.0F, 1.0F, 1.0F);
        for (const std::vector<RenderComponentRecord*>* records : {&m_dynamic, &m_static}) {
            for (std::size_t i = 0; i < records->size(); ++i) {
                const RenderComponentRecord& record = *(*records)[i];
                drawDebugBox(list, pass, record.world_bounds, white, record.component()->id());
            }
        }
    }
    if (m_render_aabb_tree) {
        std::int32_t key = 0;
        drawTree(list, pass, m_dynamic_tree, Color<float>(1.0F, 0.0F, 1.0F, 1.0F), key);
        drawTree(list, pass, m_static_tree, Color<float>(1.0F, 1.0F, 0.0F, 1.0F), key);
    }
}

void RenderComponentSystem::cull(const Frustum& frustum) {
    cullTree(m_dynamic_tree, frustum);
    cullTree(m_static_tree, frustum);
}

void RenderComponentSystem::cullTree(AabbTree& tree, const Frustum& frustum) {
    m_walk.clear();
    if (AabbTree::Node* const root = tree.getRoot()) {
        m_walk.push_back({root, kAllPlanes});
    }
    while (!m_walk.empty()) {
        const auto [node, planes] = m_walk.back();
        m_walk.pop_back();
        std::uint8_t straddled = 0;
        const int side = classifyAgainst(frustum, node->box, planes, straddled);
        if (side == Frustum::Outside) {
            markSubtree(node, kTreeCulled);
        } else if (side == Frustum::Inside || node->isLeaf()) {
            markSubtree(node, kTreeDrawn);
        } else {
            node->tag = 0;
            m_walk.push_back({node->second, straddled});
            m_walk.push_back({node->first, straddled});
        }
    }
}

// A node's tag says what the last pass wrote to every record below it, so a subtree that a pass
// finds on the same side as the pass before is not walked: a static view of a static scene costs a
// walk along the frustum's boundary, not a write to every record. The tree clears the tags above
// every leaf it inserts.
void RenderComponentSystem::markSubtree(AabbTree::Node* top, std::uint8_t tag) {
    const bool culled = tag == kTreeCulled;
    m_marks.clear();
    m_marks.push_back(top);
    while (!m_marks.empty()) {
        AabbTree::Node* const node = m_marks.back();
        m_marks.pop_back();
        if (node->tag == tag) {
            continue;
        }
        node->tag = tag;
        if (node->isLeaf()) {
            markCulled(*static_cast<RenderComponentRecord*>(node->user), culled);
        } else {
            m_marks.push_back(node->second);
            m_marks.push_back(node->first);
        }
    }
}

void RenderComponentSystem::setCullingMode(std::int32_t mode) {
    m_culling_mode = mode;
    if (mode == CullingOff) {
        for (AabbTree* tree : {&m_dynamic_tree, &m_static_tree}) {
            if (AabbTree::Node* const root = tree->getRoot()) {
                markSubtree(root, kTreeDrawn);
            }
        }
    }
}

void RenderComponentSystem::drawTree(std::vector<renderer::RenderQueueEntry*>& list,
                                     const renderer::RenderPassState& pass, const AabbTree& tree,
                                     const Color<float>& colour, std::int32_t& key) {
    tree.visitPreOrder([&](const AabbTree::Node& node, std::int32_t /*depth*/, bool leaf) {
        drawDebugBox(list, pass, node.box, Color<float>(colour.r, colour.g, colour.b, leaf ? 1.0F : 0.5F),
                     key++);
    });
}

bool RenderComponentSystem::prepareDebugResources() {
    if (m_debug_material && m_debug_mesh) {
        return true;
    }
    Resources& resources = Resources::instance();
    const std::shared_ptr<Material> lines =
        resources.get<Material>(Material::builtinURI(Material::DefaultLinesSmooth));
    std::shared_ptr<Material> copy = lines ? lines->clone() : nullptr;
    const auto options = Resources::createLoadOptions(true);
    std::shared_ptr<DynamicMeshResource> mesh =
        resources.get<DynamicMeshResource>(URI("builtin", "dynamic_mesh"), options.get());
    std::shared_ptr<MaterialBinding> binding = copy ? copy->createBinding() : nullptr;
    if (!copy || !binding || !mesh) {
        if (!m_debug_failed) {
            m_debug_failed = true;
            dbg::print(
                "RenderComponentSystem::drawDebugBox - WARNING - the line material or the box mesh does not "
                "load; no debug boxes are drawn");
        }
        return false;
    }
    copy->properties.z_depth_offset = kDebugDepthOffset;
    fillBoxLines(*mesh);
    m_debug_material = std::move(copy);
    m_debug_binding = std::move(binding);
    m_debug_mesh = std::move(mesh);
    return true;
}

void RenderComponentSystem::drawDebugBox(std::vector<renderer::RenderQueueEntry*>& list,
                                         const renderer::RenderPassState& pass, const BoundingBox& box,
                                         const Color<float>& colour, std::int32_t key) {
    if (!prepareDebugResources()) {
        return;
    }
    if (m_debug_used == m_debug_entries.size()) {
        renderer::RenderQueueEntry* const fresh = m_entry_pool.acquire();
        fresh->binding = m_debug_binding.get();
        fresh->material = m_debug_material.get();
        fresh->mesh = m_debug_mesh.get();
        fresh->layer = static_cast<std::uint8_t>(
            static_cast<std::uint32_t>(m_debug_material->properties.render_queue) & 0xFFU);
        m_debug_entries.push_back(fresh);
    }
    renderer::RenderQueueEntry* const entry = m_debug_entries[m_debug_used];
    entry->color = colour;
    const Vector3<float> centre = (box.min + box.max) * 0.5F;
    const Vector3<float> size = box.max - box.min;
    const Matrix4 view = matrixOf(pass.transforms.view);
    entry->model_view =
        view * Matrix4::translation(centre.x, centre.y, centre.z) * Matrix4::scaling(size.x, size.y, size.z);
    const renderer::RenderPassState::DepthFunction depth =
        pass.depth_function != nullptr ? pass.depth_function : &renderer::squaredViewDistance;
    entry->sort_depth = depth(entry->model_view, Vector3<float>(0.0F, 0.0F, 0.0F));
    entry->order_key = static_cast<std::int32_t>((static_cast<std::uint32_t>(key) << 8U) |
                                                 (static_cast<std::uint32_t>(m_debug_used) & 0xFFU));
    list.push_back(entry);
    ++m_debug_used;
}

// ---------------------------------------------------------------------------------------------
// Ray picking

void RenderComponentSystem::rayPick(const Vector3<float>& start, const Vector3<float>& end,
                                    std::vector<RayPickResult>& results, std::uint32_t layerMask) {
    results.clear();
    m_candidates.clear();
    m_dynamic_tree.querySegment(start, end, m_candidates);
    m_static_tree.querySegment(start, end, m_candidates);
    if (m_candidates.empty()) {
        return;
    }
    const Vector3<float> direction = (end - start).normalized();
    const Ray ray(start, direction);
    for (const AabbTree::Node* const leaf : m_candidates) {
        RenderComponentRecord* const record = static_cast<RenderComponentRecord*>(leaf->user);
        const GameObject* const object = record->component()->getGameObjectPointer();
        if (layerMask != 0 && (object == nullptr || (object->getLayers() & layerMask) == 0)) {
            continue;
        }
        RayPickResult hit;
        if (const std::optional<Vector3<float>> point =
                record->world_bounds.intersectRay(ray, &hit.entry_distance, &hit.exit_distance)) {
            hit.record = record;
            hit.hit_point = *point;
            hit.origin = start;
            hit.direction = direction;
            results.push_back(hit);
        }
    }
    std::sort(results.begin(), results.end(), [](const RayPickResult& a, const RayPickResult& b) {
        if (a.entry_distance != b.entry_distance) {
            return a.entry_distance < b.entry_distance;
        }
        return a.record->component()->id() < b.record->component()->id();
    });
}

GameObject* RenderComponentSystem::RayPickResult::getGameObject() const {
    return record != nullptr ? record->component()->getGameObjectPointer() : nullptr;
}

Ray RenderComponentSystem::RayPickResult::getLocalRay() const {
    if (record == nullptr) {
        return {};
    }
    // The world matrix carries the component's scale on the right (it acts first); scaling the
    // inverse back on the left leaves the inverse of the object's own world transform.
    Matrix4 inverse = record->world_matrix;
    if (!inverse.invert()) {
        return {};
    }
    const Vector3<float> scale = record->component()->getScale();
    const Matrix4 local = Matrix4::scaling(scale.x, scale.y, scale.z) * inverse;
    const Vector3<float> exit = origin + direction * exit_distance;
    const Vector3<float> from = Matrix4::transformPoint(local.m, hit_point);
    const Vector3<float> to = Matrix4::transformPoint(local.m, exit);
    return {from, (to - from).normalized()};
}

}  // namespace engine::hydra
