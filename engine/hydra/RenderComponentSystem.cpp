#include "engine/hydra/RenderComponentSystem.h"

#include <algorithm>
#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/DefaultRenderComponentSubSystem.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/RenderComponentRecord.h"
#include "engine/hydra/RenderComponentSubSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/memory/Mempool.h"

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

}  // namespace engine::hydra
