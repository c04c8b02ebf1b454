#include "engine/hydra/DefaultRenderComponentSubSystem.h"

#include <cstdint>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/hydra/BillboardMatrix.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderQueueEntryPool.h"
#include "engine/hydra/SkyplaneRenderComponent.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/math/Matrix3.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"

KR_CLASS_IMPL(engine::hydra::DefaultRenderComponentSubSystem, engine::hydra::RenderComponentSubSystem,
              "engine::hydra::DefaultRenderComponentSubSystem")

namespace engine::hydra {

namespace {

// The entry field of a component the sub-system drew, by its kind.
renderer::RenderQueueEntry* heldEntry(const RenderComponent& component,
                                      DefaultRenderComponentSubSystem::Kind kind) {
    return kind == DefaultRenderComponentSubSystem::MeshKind
               ? static_cast<const MeshRenderComponent&>(component).getRenderEntry()
               : static_cast<const SkyplaneRenderComponent&>(component).getRenderEntry();
}

void holdEntry(RenderComponent& component, DefaultRenderComponentSubSystem::Kind kind,
               renderer::RenderQueueEntry* entry) {
    if (kind == DefaultRenderComponentSubSystem::MeshKind) {
        static_cast<MeshRenderComponent&>(component).setRenderEntry(entry);
    } else {
        static_cast<SkyplaneRenderComponent&>(component).setRenderEntry(entry);
    }
}

std::uint8_t layerOf(const Material& material) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(material.properties.render_queue) & 0xFFU);
}

}  // namespace

DefaultRenderComponentSubSystem::DefaultRenderComponentSubSystem() = default;

DefaultRenderComponentSubSystem::~DefaultRenderComponentSubSystem() = default;

void DefaultRenderComponentSubSystem::getHandledTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&MeshRenderComponent::staticClassInfo());
    out.push_back(&SpriteRenderComponent::staticClassInfo());
    out.push_back(&SkyplaneRenderComponent::staticClassInfo());
}

void DefaultRenderComponentSubSystem::becameRenderable(RenderComponent& component,
                                                       RenderComponentRecord& record,
                                                       RenderQueueEntryPool& pool) {
    Kind kind = MeshKind;
    if (MeshRenderComponent::fast_cast(&component) != nullptr) {
        kind = MeshKind;
    } else if (SkyplaneRenderComponent::fast_cast(&component) != nullptr) {
        kind = SkyplaneKind;
    } else {
        dbg::print("DefaultRenderComponentSubSystem::becameRenderable - '%s' is unknown handled type",
                   component.classInfo().m_name);
        return;
    }
    renderer::RenderQueueEntry* const entry = pool.acquire();
    entry->order_key = static_cast<std::int32_t>(static_cast<std::uint32_t>(component.id()) << 8U);
    if (const GameObject* const object = component.getGameObjectPointer()) {
        entry->object_layers = object->getLayers();
        entry->game_object = object;
    }
    holdEntry(component, kind, entry);
    if (kind == SkyplaneKind) {
        record.set(RenderComponentRecord::kCullable, false);
        if (!m_skyplane_loaded) {
            m_skyplane_loaded = true;
            Resources& resources = Resources::instance();
            m_skyplane_material = resources.get<Material>(URI("builtin", "material/default_skyplane"));
            m_skyplane_mesh = resources.get<MeshResource>(URI("builtin", "skyplane_mesh"));
        }
    }
    record.sub_system_slot = static_cast<std::int32_t>(m_drawn.size());
    m_drawn.push_back({&record, kind});
}

void DefaultRenderComponentSubSystem::becameUnrenderable(RenderComponent& component,
                                                         RenderComponentRecord& record,
                                                         RenderQueueEntryPool& pool) {
    const std::int32_t slot = record.sub_system_slot;
    if (slot < 0 || static_cast<std::size_t>(slot) >= m_drawn.size() ||
        m_drawn[static_cast<std::size_t>(slot)].record != &record) {
        return;
    }
    const Kind kind = m_drawn[static_cast<std::size_t>(slot)].kind;
    pool.release(heldEntry(component, kind));
    holdEntry(component, kind, nullptr);
    m_drawn[static_cast<std::size_t>(slot)] = m_drawn.back();
    m_drawn[static_cast<std::size_t>(slot)].record->sub_system_slot = slot;
    m_drawn.pop_back();
    record.sub_system_slot = -1;
}

void DefaultRenderComponentSubSystem::prepare(float /*dt*/, float /*alpha*/) {
    for (const Drawn& drawn : m_drawn) {
        if (drawn.kind == MeshKind) {
            RenderComponentRecord& record = *drawn.record;
            const auto& mesh = static_cast<const MeshRenderComponent&>(*record.component());
            record.world_bounds = mesh.getBounds().transformed(record.world_matrix);
        }
    }
}

void DefaultRenderComponentSubSystem::render(std::vector<renderer::RenderQueueEntry*>& list,
                                             const renderer::RenderPassState& pass, const Matrix3& billboard,
                                             float alpha) {
    const renderer::TransformBlock& block = pass.transforms;
    Matrix4 view;
    for (int k = 0; k < 16; ++k) {
        view.m[k] = block.view[k];
    }
    const renderer::RenderPassState::DepthFunction depth =
        pass.depth_function != nullptr ? pass.depth_function : &renderer::squaredViewDistance;
    // Sky planes lie in clip space, in front of the far plane: the shader materials take their mesh
    // through the projection, so their entries carry the projection's inverse (the fixed-function
    // material replaces both matrices by the identity). A projection without an inverse leaves the
    // entry's identity.
    Matrix4 unprojection;
    bool skyUnprojected = false;
    for (const Drawn& drawn : m_drawn) {
        const RenderComponentRecord& record = *drawn.record;
        if (record.has(RenderComponentRecord::kCulled)) {
            continue;
        }
        if (drawn.kind == SkyplaneKind) {
            const auto& sky = static_cast<const SkyplaneRenderComponent&>(*record.component());
            renderer::RenderQueueEntry* const entry = sky.getRenderEntry();
            // Without its material or mesh a sky plane has nothing to draw with.
            if (entry == nullptr || !m_skyplane_material || !m_skyplane_mesh) {
                continue;
            }
            if (!skyUnprojected) {
                skyUnprojected = true;
                Matrix4 projection;
                for (int k = 0; k < 16; ++k) {
                    projection.m[k] = block.projection[k];
                }
                if (!Matrix4::invert(unprojection.m, projection.m)) {
                    unprojection = Matrix4();
                }
            }
            entry->model_view = unprojection;
            entry->color = record.colorAt(alpha);
            entry->binding = sky.getMaterialBinding().get();
            entry->material = m_skyplane_material.get();
            entry->mesh = m_skyplane_mesh.get();
            entry->layer = layerOf(*m_skyplane_material);
            list.push_back(entry);
            continue;
        }
        const auto& mesh = static_cast<const MeshRenderComponent&>(*record.component());
        renderer::RenderQueueEntry* const entry = mesh.getRenderEntry();
        const Color<float> color = record.colorAt(alpha);
        if (entry == nullptr || color.a < kMinimumAlpha) {
            continue;
        }
        MaterialBinding* const binding = mesh.getMaterialBinding().get();
        Material* const material = binding != nullptr ? binding->getMaterial().get() : nullptr;
        // A null material (a failed load) or mesh draws nothing, rather than reach the render list.
        if (material == nullptr || !mesh.getMesh()) {
            continue;
        }
        entry->color = color;
        entry->binding = binding;
        entry->material = material;
        entry->mesh = mesh.getMesh().get();
        entry->model_view =
            view * billboardedObjectMatrix(mesh.getBillboardMode(), record.world_matrix, block, billboard);
        entry->sort_depth = depth(view, (record.world_bounds.min + record.world_bounds.max) * 0.5F);
        entry->layer = layerOf(*material);
        list.push_back(entry);
    }
}

}  // namespace engine::hydra
