/*
 * Turns filed skeleton components into render-queue entries. Filing builds the mesh entries and
 * their queue entries; after that posePass samples each visible skeleton into one shared scratch
 * pose and copies the bounds and matrices out, and render combines those with the camera, the
 * visibility and the texture tracks. The scratch pose and the visibility arrays belong to the
 * sub-system and are overwritten skeleton by skeleton, so results must be read before the next one
 * is sampled. posePass has to run before render, which draws with the matrices it left in the
 * entries.
 */
#include "engine/hydra/skeleton/SkeletonRenderComponentSubSystem.h"

#include <algorithm>
#include <span>
#include <string>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/BillboardMatrix.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderQueueEntryPool.h"
#include "engine/hydra/World.h"
#include "engine/hydra/skeleton/SkeletonComponentSystem.h"
#include "engine/hydra/skeleton/SkeletonMeshEntry.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/hydra/skeleton/SkeletonResourceInstance.h"
#include "engine/hydra/skeleton/internal/AnimationUserData.h"
#include "engine/math/Matrix3.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/MaterialMapRecord.h"
#include "engine/models/SkeletonMeshResource.h"
#include "engine/models/SkeletonMeshSource.h"
#include "engine/models/SkeletonResource.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/TextureResource.h"
#include "os/model/Control.h"
#include "os/model/Curve.h"
#include "os/model/LocalPose.h"
#include "os/model/MeshBinding.h"
#include "os/model/ModelInstance.h"
#include "os/model/VectorTrack.h"
#include "os/model/WorldPose.h"

KR_CLASS_IMPL(engine::hydra::SkeletonRenderComponentSubSystem, engine::hydra::RenderComponentSubSystem,
              "engine::hydra::SkeletonRenderComponentSubSystem")

namespace engine::hydra {

using internal::AnimationUserData;

namespace {

// A function-local static builds the string once, so handing over a palette for each mesh in each
// pass constructs no new string.
const std::string& boneMatricesName() {
    static const std::string name("bone_matrices");
    return name;
}

// The engine's column-vector matrix as the kit's row-vector one, and back.
os::model::Matrix4x4 kitMatrix(const Matrix4& engine) {
    // Element (row, column) goes to index column * 4 + row, so the translation in the engine's
    // column 3 lands at 12, 13 and 14, which is where poseBounds reads it.
    os::model::Matrix4x4 kit;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            kit[(static_cast<std::size_t>(column) * 4) + static_cast<std::size_t>(row)] = engine(row, column);
        }
    }
    return kit;
}

// The exact inverse of kitMatrix: the same index formula with the assignment turned round, so the
// two must be changed together.
Matrix4 engineMatrix(const os::model::Matrix4x4& kit) {
    Matrix4 engine;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            engine(row, column) = kit[(static_cast<std::size_t>(column) * 4) + static_cast<std::size_t>(row)];
        }
    }
    return engine;
}

// Guards each use of a mesh's bone index as an array index: it rejects both the no-bone marker and
// an index past the bones at hand.
bool validBone(std::uint8_t bone, std::size_t bones) {
    return bone != GrannyModel::kNoBone && bone < bones;
}

// For curves of one value: the span has room for a single float, so a curve of more dimensions
// must not come through here.
float curveAt(const os::model::Curve& curve, float t) {
    float value = 0.0F;
    curve.evaluate(t, std::span<float>(&value, 1));
    return value;
}

// The unchecked cast relies on becameRenderable, which files a record only after fast_cast has
// proved the component's type.
SkeletonRenderComponent& skeletonOf(const RenderComponentRecord& record) {
    return static_cast<SkeletonRenderComponent&>(*record.component());
}

}  // namespace

// No scratch pose exists yet: the capacity starts at 0 and ensureBones allocates when the first
// skeleton needs it. The world is kept as a plain pointer and read in each pass, so it must
// outlive the sub-system.
SkeletonRenderComponentSubSystem::SkeletonRenderComponentSubSystem(SkeletonComponentSystem& system,
                                                                   World& world)
    : m_skeleton_system(&system),
      m_world(&world),
      m_default_vertex_description(SkeletonResource::defaultVertexDescription()) {}

// Defined here because the header only forward-declares LocalPose and WorldPose, and the
// unique_ptr members need the complete types to destroy them.
SkeletonRenderComponentSubSystem::~SkeletonRenderComponentSubSystem() = default;

void SkeletonRenderComponentSubSystem::getHandledTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&SkeletonRenderComponent::staticClassInfo());
}

// Grows the per-bone scratch storage to the largest skeleton seen and never shrinks it: at
// capacity 40 a request for 30 returns at once, one for 60 replaces everything. Growing discards
// the sampled pose and the visibilities, so it must come before sampling, not between sampling and
// reading.
void SkeletonRenderComponentSubSystem::ensureBones(std::int32_t bones) {
    if (bones <= m_bone_capacity) {
        return;
    }
    m_scratch_local_pose = std::make_unique<os::model::LocalPose>(bones);
    m_scratch_world_pose = std::make_unique<os::model::WorldPose>(bones);
    m_visibility.assign(static_cast<std::size_t>(bones), 1.0F);
    m_visibility_seen.assign(static_cast<std::size_t>(bones), 0);
    m_bone_capacity = bones;
}

// Files the record first and builds the mesh entries after it, so a component that gets no entries
// is still filed and can be unfiled in the usual way.
void SkeletonRenderComponentSubSystem::becameRenderable(RenderComponent& component,
                                                        RenderComponentRecord& record,
                                                        RenderQueueEntryPool& pool) {
    // A component of another type is reported and left unfiled; becameUnrenderable then finds no
    // matching record and does nothing for it.
    auto* const skeleton = SkeletonRenderComponent::fast_cast(&component);
    if (skeleton == nullptr) {
        dbg::print("SkeletonRenderComponentSubSystem::becameRenderable - '%s' is unknown handled type",
                   component.classInfo().m_name);
        return;
    }
    // The record remembers its index in m_records, which lets becameUnrenderable remove it without
    // a search.
    record.sub_system_slot = static_cast<std::int32_t>(m_records.size());
    m_records.push_back(&record);
    const std::shared_ptr<SkeletonResourceInstance>& instance = skeleton->m_instance;
    if (!instance) {
        return;
    }
    SkeletonResource& resource = *instance->getResource();
    const GrannyModel& model = resource.getModel();
    // Done before the mesh source is asked for, so the scratch pose is large enough for posePass
    // even when no source comes back and the component stays without meshes.
    ensureBones(resource.boneCount());
    const std::shared_ptr<SkeletonMeshSource> source =
        resource.getMeshSource(skeleton->getVertexDescription());
    if (!source) {
        return;
    }
    const GameObject* const object = component.getGameObjectPointer();
    // Counts the rigid meshes first so that both lists can be reserved exactly; the deformable
    // ones are the remainder.
    std::size_t rigid = 0;
    for (const GrannyModel::MeshEntry& mesh : model.meshes) {
        rigid += (mesh.flags & GrannyModel::Deformable) == 0 ? 1 : 0;
    }
    // Entries are reached through pointers during a pass: the lists never grow after this.
    skeleton->m_rigid_meshes.reserve(rigid);
    skeleton->m_deformable_meshes.reserve(model.meshes.size() - rigid);
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const GrannyModel::MeshEntry& mesh = model.meshes[i];
        // The proxy is looked up by the mesh's index in the model, not by its place in either
        // list. A mesh without a proxy gets no entry, so the lists may end up shorter than
        // reserved.
        std::shared_ptr<SkeletonMeshResource> proxy = source->getMeshProxy(static_cast<int>(i));
        if (!proxy) {
            continue;
        }
        const bool deformable = (mesh.flags & GrannyModel::Deformable) != 0;
        SkeletonMeshEntry& entry =
            (deformable ? skeleton->m_deformable_meshes : skeleton->m_rigid_meshes).emplace_back();
        if (deformable) {
            // The palette holds three rows for each bone of the mesh's own binding, not of the
            // whole skeleton; without a binding it stays empty.
            const std::size_t bones = mesh.binding ? static_cast<std::size_t>(mesh.binding->boneCount()) : 0;
            entry.palette.assign(bones * 3, Vector4<float>(0.0F, 0.0F, 0.0F, 0.0F));
            // Identity rows with no translation, so the palette holds usable matrices until the
            // first posePass overwrites them.
            for (std::size_t b = 0; b < bones; ++b) {
                entry.palette[b * 3] = {1.0F, 0.0F, 0.0F, 0.0F};
                entry.palette[b * 3 + 1] = {0.0F, 1.0F, 0.0F, 0.0F};
                entry.palette[b * 3 + 2] = {0.0F, 0.0F, 1.0F, 0.0F};
            }
            // m_palette is shared by all deformable meshes and grows to the largest one; posePass
            // takes a span of it without checking the size again.
            if (m_palette.size() < bones) {
                m_palette.resize(bones);
            }
        }
        // Points into the model's mesh list, so the entry is valid only while that model lives and
        // its list is not reallocated.
        entry.modelMesh = &mesh;
        // The bounds are read before the proxy is moved into the entry. The centre is the box's
        // midpoint: min (-1, 0, 0) and max (3, 2, 0) give (1, 1, 0).
        const BoundingBox box = proxy->getBounds().value_or(BoundingBox());
        entry.centre = (box.min + box.max) * 0.5F;
        entry.mesh = std::move(proxy);
        entry.entry = pool.acquire();
        // The low 8 bits hold the mesh's index in the model and the component's id sits above
        // them: id 5 and mesh 3 give 5 * 256 + 3 = 1283. Mesh 256 wraps to 0 and shares its key
        // with mesh 0. The unsigned casts keep the shift well defined.
        entry.entry->order_key = static_cast<std::int32_t>(
            (static_cast<std::uint32_t>(i) & 0xFFU) | (static_cast<std::uint32_t>(component.id()) << 8U));
        // The queue entry gets a raw pointer; the shared pointer in the mesh entry is what keeps
        // the mesh alive, so it must stay set while the queue entry is in use.
        entry.entry->mesh = entry.mesh.get();
        if (object != nullptr) {
            entry.entry->object_layers = object->getLayers();
            entry.entry->game_object = object;
        }
    }
    // Comes last because it hands materials to the entries that exist at this moment; an entry
    // added later would have no binding and render would skip it.
    skeleton->resetMaterials();
}

void SkeletonRenderComponentSubSystem::becameUnrenderable(RenderComponent& component,
                                                          RenderComponentRecord& record,
                                                          RenderQueueEntryPool& pool) {
    // The slot must be in range and hold this very record, so a second call, or a call for a
    // record that was never filed, changes nothing.
    const std::int32_t slot = record.sub_system_slot;
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_records.size() ||
        m_records[static_cast<std::size_t>(slot)] != &record) {
        return;
    }
    auto& skeleton = static_cast<SkeletonRenderComponent&>(component);
    // Queue entries go back to the pool before the lists are cleared, since the mesh entries hold
    // the only pointers to them kept here.
    for (std::vector<SkeletonMeshEntry>* list : {&skeleton.m_rigid_meshes, &skeleton.m_deformable_meshes}) {
        for (SkeletonMeshEntry& entry : *list) {
            pool.release(entry.entry);
        }
        list->clear();
    }
    // With both lists already empty this only empties the material groups, so no binding of a
    // released mesh remains a member.
    skeleton.resetMaterials();
    // The last record fills the gap: removing A from A, B, C leaves C, B, so the order of filing
    // is not kept. When the record is itself the last one, the next line writes its own slot back,
    // which is why the -1 is set at the very end.
    m_records[static_cast<std::size_t>(slot)] = m_records.back();
    m_records[static_cast<std::size_t>(slot)]->sub_system_slot = slot;
    m_records.pop_back();
    record.sub_system_slot = -1;
}

void SkeletonRenderComponentSubSystem::prepare(float /*dt*/, float /*alpha*/) {}

// Leaves its result in m_scratch_world_pose, composites included, where it lasts until the next
// call. A null offset gives the pose in model space. The caller must have run ensureBones for this
// skeleton, or there may be no scratch pose to write to.
void SkeletonRenderComponentSubSystem::sampleWorldPose(SkeletonResourceInstance& instance,
                                                       const os::model::Matrix4x4* offset, float back) {
    if (instance.hasPrivateWorldPose()) {
        // Someone else (a ragdoll) poses this skeleton in model space: the pose is taken as it is,
        // through the object's matrix.
        os::model::WorldPose& own = *instance.getPrivateWorldPose();
        const std::span<const os::model::Matrix4x4> from = own.worldMatrices();
        const std::span<os::model::Matrix4x4> to = m_scratch_world_pose->worldMatrices();
        // The scratch pose may have more bones than this skeleton because it only grows; the
        // smaller count keeps both spans in range.
        const std::size_t count = std::min(from.size(), to.size());
        for (std::size_t b = 0; b < count; ++b) {
            // The kit multiplies row vectors, so the bone's matrix stands on the left and applies
            // first, the object's offset after it.
            to[b] = offset != nullptr ? os::model::multiply(from[b], *offset) : from[b];
        }
        // The world matrices were written directly, so the composites have to be rebuilt from them
        // before poseBounds and posePass read them. Time plays no part in this branch: back is
        // ignored.
        os::model::buildCompositeMatrices(instance.getModelInstance().skeleton(), 0, static_cast<int>(count),
                                          *m_scratch_world_pose);
        return;
    }
    // The clock is saved and put back as it was rather than advanced by back again, since
    // subtracting and adding a float can leave a rounding error that would build up over frames.
    const float clock = instance.getClock();
    if (back != 0.0F) {
        instance.setClock(clock - back);
    }
    instance.getModelInstance().sampleAnimationsAccelerated(instance.getResource()->boneCount(), offset,
                                                            *m_scratch_local_pose, *m_scratch_world_pose);
    if (back != 0.0F) {
        instance.setClock(clock);
    }
}

// Reads the scratch pose, so sampleWorldPose must have run for this same component just before.
// The offset is already in the composites and serves here only to place the fallback point.
BoundingBox SkeletonRenderComponentSubSystem::poseBounds(const SkeletonRenderComponent& component,
                                                         const os::model::Matrix4x4* offset) const {
    const std::span<const os::model::Matrix4x4> composites = m_scratch_world_pose->composites();
    const std::size_t bones = std::min(composites.size(), static_cast<std::size_t>(m_bone_capacity));
    bool have = false;
    BoundingBox bounds;
    const auto add = [&](const BoundingBox& box, std::uint8_t bone) {
        if (!validBone(bone, bones)) {
            return;
        }
        const os::model::Matrix4x4& c = composites[bone];
        BoundingBox moved;
        // Builds the tight axis-aligned box without transforming eight corners: each axis starts
        // at the translation and adds the smaller and the larger product of each matrix element.
        // With element -2, translation 5 and a box from 1 to 3 the products are -2 and -6, so the
        // axis runs from -1 to 3.
        for (int i = 0; i < 3; ++i) {
            float lo = c[12 + static_cast<std::size_t>(i)];
            float hi = lo;
            for (int j = 0; j < 3; ++j) {
                const float m = c[(static_cast<std::size_t>(j) * 4) + static_cast<std::size_t>(i)];
                const float a = m * box.min[j];
                const float b = m * box.max[j];
                lo += std::min(a, b);
                hi += std::max(a, b);
            }
            moved.min[i] = lo;
            moved.max[i] = hi;
        }
        // The first box replaces the default one instead of being merged with it, so the default's
        // own corners never widen the result.
        if (!have) {
            bounds = moved;
            have = true;
            return;
        }
        for (int i = 0; i < 3; ++i) {
            bounds.min[i] = std::min(bounds.min[i], moved.min[i]);
            bounds.max[i] = std::max(bounds.max[i], moved.max[i]);
        }
    };
    for (const SkeletonMeshEntry& entry : component.m_rigid_meshes) {
        // A rigid mesh follows one bone, the first of its indices; with an invalid index it adds
        // nothing to the bounds.
        add(entry.mesh->getBounds().value_or(BoundingBox()), entry.modelMesh->boneIndices[0]);
    }
    for (const SkeletonMeshEntry& entry : component.m_deformable_meshes) {
        const BoundingBox box = entry.mesh->getBounds().value_or(BoundingBox());
        const std::optional<VertexDescription::Element> weights =
            entry.mesh->getVertexDescription().getElement(VertexDescription::Slot_BoneWeights);
        // The number of weights in the vertex layout decides how many of the mesh's bone indices
        // are used, at most 4: a layout with two weights moves the box by the first two, one
        // without weights by the first alone.
        const std::size_t influences = weights ? std::min<std::size_t>(weights->count(), 4) : 1;
        for (std::size_t b = 0; b < influences; ++b) {
            add(box, entry.modelMesh->boneIndices[b]);
        }
    }
    if (!have) {
        // Nothing to bound: a point where the object stands.
        const Vector3<float> at = offset != nullptr
                                      ? Vector3<float>((*offset)[12], (*offset)[13], (*offset)[14])
                                      : Vector3<float>();
        bounds = BoundingBox(at, at);
    }
    return bounds;
}

void SkeletonRenderComponentSubSystem::posePass(float alpha) {
    // A capacity of 0 means the scratch poses have not been allocated, so there is nothing to
    // sample into.
    if (m_bone_capacity == 0) {
        return;
    }
    // How far the drawn moment lies behind the clock: with alpha 0.25 and a step of 0.02 s it is
    // 0.75 * 0.02 = 0.015 s, and with alpha 1 it is 0. Clamping keeps it within one step.
    const float back = (1.0F - std::clamp(alpha, 0.0F, 1.0F)) * m_world->getDt();
    for (RenderComponentRecord* const record : m_records) {
        SkeletonRenderComponent& component = skeletonOf(*record);
        const std::shared_ptr<SkeletonResourceInstance>& instance = component.m_instance;
        // A hidden component keeps the bounds and matrices of the last pass that sampled it.
        if (component.isHidden() || !instance) {
            continue;
        }
        const os::model::Matrix4x4 offset = kitMatrix(record->world_matrix);
        sampleWorldPose(*instance, &offset, back);
        // Bounds and matrices are both taken from the shared scratch pose before the loop moves
        // on, because the next record overwrites it.
        record->world_bounds = poseBounds(component, &offset);
        const std::span<const os::model::Matrix4x4> composites = m_scratch_world_pose->composites();
        for (SkeletonMeshEntry& entry : component.m_rigid_meshes) {
            const std::uint8_t bone = entry.modelMesh->boneIndices[0];
            // A mesh without a valid bone stands where the object stands, unmoved by the pose.
            entry.matrix = validBone(bone, composites.size()) ? composites[bone] : offset;
        }
        for (SkeletonMeshEntry& entry : component.m_deformable_meshes) {
            const os::model::MeshBinding* const binding = entry.modelMesh->binding.get();
            if (binding == nullptr) {
                continue;
            }
            const std::size_t bones = entry.palette.size() / 3;
            const std::span<os::model::Matrix3x4> palette(m_palette.data(), bones);
            // Picks the composites in the order of the binding's bone list, so palette entry b
            // belongs to the mesh's own bone b, whatever that bone's index in the skeleton is.
            os::model::buildIndexedComposites3x4(*m_scratch_world_pose, binding->toBoneIndices(), palette);
            for (std::size_t b = 0; b < bones; ++b) {
                const os::model::Matrix3x4& rows = palette[b];
                // Each bone's twelve floats become three four-component rows, the fourth component
                // of each being the translation; bone 2 fills palette rows 6 to 8.
                for (std::size_t r = 0; r < 3; ++r) {
                    entry.palette[b * 3 + r] = {rows[r * 4], rows[r * 4 + 1], rows[r * 4 + 2],
                                                rows[r * 4 + 3]};
                }
            }
        }
    }
}

void SkeletonRenderComponentSubSystem::localBounds(const SkeletonRenderComponent& component,
                                                   BoundingBox& out) {
    // The output is reset before the instance check, so a component without a skeleton never
    // leaves the caller's old values in place.
    out = BoundingBox();
    const std::shared_ptr<SkeletonResourceInstance>& instance = component.m_instance;
    if (!instance) {
        return;
    }
    // The component need not be filed for this call, so the scratch storage is sized here as well.
    ensureBones(instance->getResource()->boneCount());
    sampleWorldPose(*instance, nullptr, 0.0F);
    out = poseBounds(component, nullptr);
}

// Each control adds w (g v - 1) to the bone of each mesh: its weight w, the whole model's visibility g
// and the bone's v (1 without curves). Controls blend as poses do: one of full weight gives g v, a
// crossfade between two visible animations stays visible, and the rest of the weight counts as seen.
void SkeletonRenderComponentSubSystem::computeVisibility(const SkeletonRenderComponent& component,
                                                         const SkeletonResourceInstance& instance) {
    const auto bones = static_cast<std::size_t>(instance.getResource()->boneCount());
    // Everything starts fully visible and only this skeleton's bones are reset; values past them
    // may belong to a larger skeleton computed earlier.
    std::fill_n(m_visibility.begin(), bones, 1.0F);
    const os::model::ModelInstance& model = instance.getModelInstance();
    for (const os::model::Control* control = model.firstControl(); control != nullptr;
         control = model.nextControl(*control)) {
        const AnimationUserData* const record = AnimationUserData::of(*control);
        // A control without an animation record adds nothing, so its share of the weight counts as
        // visible.
        if (record == nullptr || record->m_animation == nullptr) {
            continue;
        }
        const GrannyModel::AnimationRecord& animation = *record->m_animation;
        const float weight = control->effectiveWeight();
        // Written as a negation so that a weight that is not a number is skipped along with zero
        // and negative ones.
        if (!(weight > 0.0F)) {
            continue;
        }
        // The caller has already set the instance's clock back, so the curves are read at the same
        // moment as the drawn pose.
        const float t = control->clampedLocalClock();
        const float g = animation.rootVisibility != nullptr ? curveAt(*animation.rootVisibility, t) : 1.0F;
        // The marks are cleared for each control and let a bone count once in it however many
        // meshes hang on it. At weight 0.5 with the bone hidden, one pass gives 0.5; a second mesh
        // on the same bone would wrongly bring it to 0.
        std::fill_n(m_visibility_seen.begin(), bones, 0);
        for (const std::vector<SkeletonMeshEntry>* list :
             {&component.m_rigid_meshes, &component.m_deformable_meshes}) {
            for (const SkeletonMeshEntry& entry : *list) {
                const std::uint8_t bone = entry.modelMesh->boneIndices[0];
                if (!validBone(bone, bones) || m_visibility_seen[bone] != 0) {
                    continue;
                }
                m_visibility_seen[bone] = 1;
                const os::model::Curve* const curve =
                    bone < animation.boneVisibility.size() ? animation.boneVisibility[bone] : nullptr;
                const float v = curve != nullptr ? curveAt(*curve, t) : 1.0F;
                // In an even crossfade of an animation that shows the bone and one that hides it
                // the sum is 1 + 0.5 * 0 + 0.5 * (0 - 1) = 0.5.
                m_visibility[bone] += weight * (g * v - 1.0F);
            }
        }
    }
    // Weights may add up to more than 1: two controls of full weight that both hide a bone give 1
    // - 1 - 1 = -1, which has to end as 0.
    for (std::size_t b = 0; b < bones; ++b) {
        m_visibility[b] = std::clamp(m_visibility[b], 0.0F, 1.0F);
    }
}

// Takes the texture tracks from one control only, the first that qualifies; unlike visibility they
// are not blended across controls.
void SkeletonRenderComponentSubSystem::moveTextureCoordinates(SkeletonRenderComponent& component,
                                                              const SkeletonResourceInstance& instance) {
    const os::model::ModelInstance& model = instance.getModelInstance();
    const os::model::Control* found = nullptr;
    const AnimationUserData* record = nullptr;
    for (const os::model::Control* control = model.firstControl(); control != nullptr;
         control = model.nextControl(*control)) {
        record = AnimationUserData::of(*control);
        // Breaking out here leaves record pointing at the found control's data, which the loop
        // over the tracks below depends on.
        if (record != nullptr && (record->m_track_mask & 2) != 0 && record->m_animation != nullptr &&
            !record->m_animation->uvAnimations.empty()) {
            found = control;
            break;
        }
    }
    if (found == nullptr) {
        return;
    }
    // A reused list: clearing keeps its storage. The pointers in it stay valid because the mesh
    // lists do not grow after filing.
    m_uv_meshes.clear();
    for (std::vector<SkeletonMeshEntry>* list : {&component.m_rigid_meshes, &component.m_deformable_meshes}) {
        for (SkeletonMeshEntry& entry : *list) {
            if ((entry.modelMesh->flags & GrannyModel::HasTextureAnimation) != 0) {
                m_uv_meshes.push_back(&entry);
            }
        }
    }
    const float t = found->clampedLocalClock();
    for (const GrannyModel::UVAnimationRecord& uv : record->m_animation->uvAnimations) {
        Matrix4 m;
        float values[9] = {};
        // A combined offset track takes precedence; the separate U and V tracks are read only when
        // there is none.
        if (uv.uvwOffset != nullptr) {
            uv.uvwOffset->value_curve.evaluate(t, std::span<float>(values, 3));
            m(0, 3) = values[0];
            m(1, 3) = values[1];
            m(2, 3) = values[2];
        } else {
            if (uv.offsetU != nullptr) {
                m(0, 3) = curveAt(uv.offsetU->value_curve, t);
            }
            if (uv.offsetV != nullptr) {
                m(1, 3) = curveAt(uv.offsetV->value_curve, t);
            }
        }
        if (uv.uvwTransform != nullptr) {
            uv.uvwTransform->value_curve.evaluate(t, std::span<float>(values, 9));
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    // The nine values come column by column: values[1] goes to m(1, 0) and
                    // values[3] to m(0, 1). Only the upper 3 by 3 part is written, so the offset
                    // set above stays in column 3.
                    m(r, c) = values[c * 3 + r];
                }
            }
        }
        for (SkeletonMeshEntry* const entry : m_uv_meshes) {
            const MaterialMapRecord* const maps = entry->modelMesh->materialMap;
            if (maps == nullptr || !entry->binding) {
                continue;
            }
            for (int slot = 0; slot < MaterialBinding::kTextureUnits; ++slot) {
                // Slot 0 is matched against the diffuse map and the other slots against the
                // opacity map. When both maps are the same material, a track naming it moves all
                // these slots.
                const os::model::Material* const map = slot == 0 ? maps->diffuseMap : maps->opacityMap;
                if (map == nullptr || map != uv.material) {
                    continue;
                }
                // The matrix is set on the texture resource the binding holds now, not on the
                // binding, so other bindings holding that same resource see it too.
                if (const std::shared_ptr<TextureResource> texture = entry->binding->getTexture(slot)) {
                    texture->setTransform(m);
                }
            }
        }
    }
}

void SkeletonRenderComponentSubSystem::render(std::vector<renderer::RenderQueueEntry*>& list,
                                              const renderer::RenderPassState& pass, const Matrix3& billboard,
                                              float alpha) {
    const renderer::TransformBlock& block = pass.transforms;
    Matrix4 view;
    for (int k = 0; k < 16; ++k) {
        view.m[k] = block.view[k];
    }
    // A pass may bring its own depth measure; without one the squared view distance sorts the
    // meshes.
    const renderer::RenderPassState::DepthFunction depth =
        pass.depth_function != nullptr ? pass.depth_function : &renderer::squaredViewDistance;
    // The same formula as in posePass, so given the same alpha the tracks are read at the moment
    // the pose was sampled.
    const float back = (1.0F - std::clamp(alpha, 0.0F, 1.0F)) * m_world->getDt();
    for (RenderComponentRecord* const record : m_records) {
        SkeletonRenderComponent& component = skeletonOf(*record);
        const std::shared_ptr<SkeletonResourceInstance>& instance = component.m_instance;
        if (component.isHidden() || record->has(RenderComponentRecord::kCulled) || !instance) {
            continue;
        }
        const Color<float> color = record->colorAt(alpha);
        const bool visibilityTracks = instance->hasVisibilityTracks();
        // The clock is moved only for skeletons that have tracks to read, and set back to its
        // saved value before anything is queued.
        if (visibilityTracks || instance->hasTextureTracks()) {
            const float clock = instance->getClock();
            instance->setClock(clock - back);
            if (visibilityTracks) {
                computeVisibility(component, *instance);
            }
            if (instance->hasTextureTracks()) {
                moveTextureCoordinates(component, *instance);
            }
            instance->setClock(clock);
        }
        // m_visibility is consulted only when this skeleton has visibility tracks; otherwise it
        // still holds the values of whichever skeleton was computed last.
        const auto visibilityOf = [&](const SkeletonMeshEntry& entry) {
            const std::uint8_t bone = entry.modelMesh->boneIndices[0];
            return visibilityTracks && validBone(bone, m_visibility.size()) ? m_visibility[bone] : 1.0F;
        };
        const Matrix4& world = record->world_matrix;
        const Matrix4 object = billboardedObjectMatrix(component.getBillboardMode(), world, block, billboard);
        // The pose carries the world matrix already: a billboard turns it back out before its own.
        Matrix4 poseView = view;
        // The bone matrices already contain world, so view * object * inverse(world) * world *
        // bone leaves view * object * bone. Without a billboard the two matrices are equal and the
        // inversion is saved; if world cannot be inverted the plain view is kept.
        if (object != world) {
            Matrix4 inverse = world;
            if (inverse.invert()) {
                poseView = view * object * inverse;
            }
        }
        for (SkeletonMeshEntry& entry : component.m_rigid_meshes) {
            renderer::RenderQueueEntry* const queued = entry.entry;
            Color<float> drawn = color;
            drawn.a *= visibilityOf(entry);
            // Visibility scales the alpha, so a hidden bone brings it to 0 and its mesh drops out
            // here. An entry without a material or a binding cannot be drawn either.
            if (drawn.a < kMinimumAlpha || queued->material == nullptr || !entry.binding) {
                continue;
            }
            queued->color = drawn;
            // The queue entry is filled in place and listed by pointer, so the next render call
            // overwrites it: the list has to be used up before then.
            queued->model_view = poseView * engineMatrix(entry.matrix);
            queued->sort_depth = depth(queued->model_view, entry.centre);
            list.push_back(queued);
        }
        const Matrix4 objectView = view * object;
        for (SkeletonMeshEntry& entry : component.m_deformable_meshes) {
            renderer::RenderQueueEntry* const queued = entry.entry;
            Color<float> drawn = color;
            drawn.a *= visibilityOf(entry);
            if (drawn.a < kMinimumAlpha || queued->material == nullptr || !entry.binding) {
                continue;
            }
            queued->color = drawn;
            // The palette takes vertices all the way to world space, so only the view part is left
            // for this matrix, the same for each deformable mesh of the component.
            queued->model_view = poseView;
            // The mesh's centre is in model space: sorted where the object puts it.
            queued->sort_depth = depth(objectView, entry.centre);
            // The size counts four-float rows, not bones: a mesh bound to 20 bones hands over 60.
            entry.binding->setNamedConstant(boneMatricesName(), entry.palette.data(), entry.palette.size());
            list.push_back(queued);
        }
    }
}

}  // namespace engine::hydra
