/*
 * Turns the renderable particle components into render queue entries. becameRenderable and
 * becameUnrenderable maintain m_records, prepare refreshes their world bounds, and render passes
 * the visible emitters to the particle renderer and converts the batches it returns. Items,
 * bindings and entries are members reused by each render call, so the entries put in the list hold
 * good only until the next one. Without a library resource there is no renderer and render adds
 * nothing.
 */
#include "engine/hydra/pyro/PyroRenderComponentSubSystem.h"

#include <algorithm>
#include <limits>

#include "engine/core/URI.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderQueueEntryPool.h"
#include "engine/hydra/pyro/PyroComponentSystem.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/math/Matrix4.h"
#include "engine/pyro/PyroBatch.h"
#include "engine/pyro/PyroEmitter.h"
#include "engine/pyro/PyroLibraryResource.h"
#include "engine/pyro/PyroMeshProxy.h"
#include "engine/pyro/PyroRenderer.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"
#include "os/particles/IPyroParticleEmitter.h"

KR_CLASS_IMPL(engine::hydra::pyro::PyroRenderComponentSubSystem, engine::hydra::RenderComponentSubSystem,
              "engine::hydra::pyro::PyroRenderComponentSubSystem")

namespace engine::hydra::pyro {

namespace {

// Works on a clone, so the blend mode of the shared resource stays as it was. A missing material
// gives null, which render later skips.
std::shared_ptr<Material> copyWithBlend(const std::shared_ptr<Material>& material, std::int32_t blend) {
    if (!material) {
        return nullptr;
    }
    std::shared_ptr<Material> copy = material->clone();
    if (copy) {
        copy->properties.blend_mode = blend;
    }
    return copy;
}

}  // namespace

PyroRenderComponentSubSystem::PyroRenderComponentSubSystem(PyroComponentSystem* owner) : m_owner(owner) {
    Resources& resources = Resources::instance();
    m_alpha = resources.get<Material>(URI("builtin", "material/default_transparent"));
    m_premultiplied = copyWithBlend(m_alpha, MaterialProperties::BlendMode_PremultipliedAlpha);
    m_additive = resources.get<Material>(URI("builtin", "material/default_transparent_additive"));
    m_bright_additive = copyWithBlend(m_additive, MaterialProperties::BlendMode_AdditivePremultipliedAlpha);
    m_library =
        resources.get<engine::pyro::PyroLibraryResource>(engine::pyro::PyroLibraryResource::libraryURI());
    if (m_library) {
        m_renderer = m_library->createRenderer();
    }
}

PyroRenderComponentSubSystem::~PyroRenderComponentSubSystem() = default;

void PyroRenderComponentSubSystem::getHandledTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&PyroEmitterRenderComponent::staticClassInfo());
}

void PyroRenderComponentSubSystem::becameRenderable(RenderComponent& /*component*/,
                                                    RenderComponentRecord& record,
                                                    RenderQueueEntryPool& pool) {
    // Kept for render, which is not given a pool. A record in the list implies that this pointer
    // is set.
    m_entry_pool = &pool;
    m_records.push_back(&record);
}

// The record must leave the list before it is freed, since prepare and render follow the raw
// pointers. Erasing keeps the order of the others.
void PyroRenderComponentSubSystem::becameUnrenderable(RenderComponent& /*component*/,
                                                      RenderComponentRecord& record,
                                                      RenderQueueEntryPool& /*pool*/) {
    const auto found = std::find(m_records.begin(), m_records.end(), &record);
    if (found != m_records.end()) {
        m_records.erase(found);
    }
}

void PyroRenderComponentSubSystem::prepare(float /*dt*/, float /*alpha*/) {
    for (RenderComponentRecord* const record : m_records) {
        BoundingBox local;
        record->component()->getLocalBounds(local);
        record->world_bounds = local.transformed(record->world_matrix);
    }
}

Material* PyroRenderComponentSubSystem::materialFor(int blend) const {
    switch (blend) {
        case engine::pyro::PyroBatch::kBrightAdditive:
            return m_bright_additive.get();
        case engine::pyro::PyroBatch::kAdditive:
            return m_additive.get();
        case engine::pyro::PyroBatch::kPremultiplied:
            return m_premultiplied.get();
        default:
            return m_alpha.get();
    }
}

void PyroRenderComponentSubSystem::render(std::vector<renderer::RenderQueueEntry*>& list,
                                          const renderer::RenderPassState& pass, const Matrix3& /*billboard*/,
                                          float alpha) {
    // Bindings are released here and not at the end of the call, since the entries of the previous
    // call point to them.
    m_items.clear();
    m_bindings.clear();
    if (m_records.empty() || !m_renderer) {
        return;
    }
    std::int32_t minFrame = std::numeric_limits<std::int32_t>::max();
    std::int32_t maxFrame = std::numeric_limits<std::int32_t>::min();
    for (const RenderComponentRecord* const record : m_records) {
        const auto& component = static_cast<const PyroEmitterRenderComponent&>(*record->component());
        if (const auto& emitter = component.getEmitter()) {
            minFrame = std::min(minFrame, emitter->getReferenceFrame());
            maxFrame = std::max(maxFrame, emitter->getReferenceFrame());
        }
    }
    // The limits start crossed and stay so when no component has an emitter.
    if (minFrame > maxFrame) {
        return;
    }
    // With reference frames 100 to 130 the band is 31: ordinary effects get keys 0 to 30 and
    // important ones 31 to 61. 64-bit arithmetic keeps the difference from overflowing.
    const std::int64_t band = std::int64_t{maxFrame} - minFrame + 1;

    const renderer::TransformBlock& block = pass.transforms;
    const Vector3<float> forward(block.forward[0], block.forward[1], block.forward[2]);
    const Vector3<float> up(block.up[0], block.up[1], block.up[2]);
    // Up (0, 1, 0) and forward (0, 0, 1) give right (1, 0, 0); swapping the operands would mirror
    // the basis.
    const Vector3<float> right = Vector3<float>::cross(up, forward);
    const float basis[9] = {right.x, right.y, right.z, up.x, up.y, up.z, forward.x, forward.y, forward.z};
    Matrix4 view;
    for (int k = 0; k < 16; ++k) {
        view.m[k] = block.view[k];
    }
    const renderer::RenderPassState::DepthFunction depth =
        pass.depth_function != nullptr ? pass.depth_function : &renderer::squaredViewDistance;

    for (RenderComponentRecord* const record : m_records) {
        // Culled effects were still counted in the frame range above, so keys do not shift as
        // effects move in and out of view.
        if (record->has(RenderComponentRecord::kCulled)) {
            continue;
        }
        auto& component = static_cast<PyroEmitterRenderComponent&>(*record->component());
        engine::pyro::PyroEmitter* const emitter = component.getEmitter().get();
        if (emitter == nullptr || emitter->getKitEmitter() == nullptr) {
            continue;
        }
        emitter->getKitEmitter()->setCameraBasis(basis);
        const Color<float>& drawn = record->draw_color;
        const Color<float>& captured = record->captured_color;
        // Red, green and blue are blended: 0.2 drawn and 0.6 captured give 0.4 at alpha 0.5.
        // Opacity is taken from the drawn colour unblended.
        emitter->setColor({drawn.r + alpha * (captured.r - drawn.r), drawn.g + alpha * (captured.g - drawn.g),
                           drawn.b + alpha * (captured.b - drawn.b), drawn.a});
        const std::int64_t key =
            (std::int64_t{emitter->getReferenceFrame()} - minFrame) + (component.isImportant() ? band : 0);
        // An important effect's key can reach about twice the frame span, so it is capped at the
        // 32-bit limit rather than wrapped to a negative one.
        m_items.push_back(
            {emitter,
             static_cast<std::int32_t>(std::min<std::int64_t>(key, std::numeric_limits<std::int32_t>::max())),
             depth(view * record->world_matrix, Vector3<float>(0.0F, 0.0F, 0.0F)), &component});
    }
    if (m_items.empty()) {
        return;
    }
    m_renderer->drawEmitters(m_items.data(), m_items.size(), view);
    const auto [batches, count] = m_renderer->getBatches();

    const PyroEmitterRenderComponent* previous = nullptr;
    std::uint32_t sequence = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const engine::pyro::PyroBatch& batch = batches[k];
        // Entries are acquired once per batch index and kept, so the pool is asked only when a
        // call has more batches than earlier ones.
        if (k >= m_entries.size()) {
            if (m_entry_pool == nullptr) {
                break;
            }
            m_entries.push_back(m_entry_pool->acquire());
        }
        renderer::RenderQueueEntry* const entry = m_entries[k];
        Material* const material = materialFor(batch.blend);
        if (material == nullptr) {
            continue;
        }
        std::shared_ptr<MaterialBinding> binding = material->createBinding();
        if (binding) {
            binding->setTexture(0, batch.texture);
        }
        entry->binding = binding.get();
        // The entry holds a plain pointer; m_bindings owns the binding until the next render call.
        m_bindings.push_back(std::move(binding));
        entry->material = material;
        entry->mesh = batch.mesh.get();

        const PyroEmitterRenderComponent* const component = batch.component;
        const Vector3<float> scale =
            component != nullptr ? component->getScale() : Vector3<float>(1.0F, 1.0F, 1.0F);
        Matrix4 scaling;
        // Only the scale is applied, because advanceEmitters already gave the emitter its place
        // and orientation divided by it: 500 in emitter units times 0.004 is 2 in the world.
        scaling.m[0] = scale.x;
        scaling.m[5] = scale.y;
        scaling.m[10] = scale.z;
        entry->model_view = view * scaling;
        entry->sort_depth = batch.depth;
        entry->color = {1.0F, 1.0F, 1.0F, 1.0F};
        // Counting restarts when the component changes, so successive batches of one effect number
        // from 0 in the renderer's order.
        if (component != previous) {
            sequence = 0;
            previous = component;
        }
        const std::int32_t id = component != nullptr ? component->id() : 0;
        // The id fills the upper 24 bits and the batch number the low 8: id 3 with batch 2 gives
        // 770. Batch 256 would wrap to 0; the shift is done unsigned so that a large id does not
        // overflow a signed value.
        entry->order_key =
            static_cast<std::int32_t>((static_cast<std::uint32_t>(id) << 8) | (sequence & 0xFFU));
        ++sequence;
        const GameObject* const object = component != nullptr ? component->getGameObjectPointer() : nullptr;
        entry->object_layers = object != nullptr ? object->getLayers() : 0;
        entry->game_object = object;
        entry->layer = static_cast<std::uint8_t>(material->properties.render_queue & 0xFF);
        list.push_back(entry);
    }
}

}  // namespace engine::hydra::pyro
