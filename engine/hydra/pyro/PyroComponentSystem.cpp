/*
 * Moves and advances particle emitters through a linked list of update components, whose memory
 * comes from the world's pool. The fixed pass sets m_stepped, the variable pass reads it in
 * advanceEmitters to decide whether to take new captures, and the end-of-frame phase clears it.
 * Finished emitters wait in m_completions until deliverCompletions runs in a fixed step. The list
 * owns nothing: components enter and leave it from their own setEmitter, detached and destructor.
 * attach has to run before components are created, because it supplies the pool.
 */
#include "engine/hydra/pyro/PyroComponentSystem.h"

#include <utility>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/RenderComponentSystem.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/pyro/PyroEmitterCompleteMessage.h"
#include "engine/hydra/pyro/PyroEmitterRenderComponent.h"
#include "engine/hydra/pyro/PyroEmitterUpdateComponent.h"
#include "engine/hydra/pyro/PyroRenderComponentSubSystem.h"
#include "engine/memory/Mempool.h"
#include "engine/pyro/PyroEmitter.h"

KR_CLASS_IMPL(engine::hydra::pyro::PyroComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::pyro::PyroComponentSystem")
KR_CLASS_METADATA(engine::hydra::pyro::PyroComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::pyro::PyroComponentSystem>())

namespace engine::hydra::pyro {

namespace {

Vector3<float> lerp(const Vector3<float>& a, const Vector3<float>& b, float t) {
    return a + (b - a) * t;
}

// The emitter's orientation: the transform's linear part with the render scale taken out of its
// rows, times its rotation as a matrix for row vectors.
engine::pyro::PyroEmitter::Orientation orientationOf(const Transform& t, const Vector3<float>& inverseScale) {
    // Multiplying row i by inverse[i] divides it by that axis's scale; an axis of scale 0 has
    // inverse 0 and yields a zero row.
    const float inverse[3] = {inverseScale.x, inverseScale.y, inverseScale.z};
    float m[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = t.linear(i, j) * inverse[i];
        }
    }
    const float x = t.rotation.x;
    const float y = t.rotation.y;
    const float z = t.rotation.z;
    const float w = t.rotation.w;
    // For a quarter turn about z, z and w are both about 0.707, so the first row comes out as (0,
    // 1, 0): a row vector along x turns to y.
    const float q[3][3] = {
        {1.0F - 2.0F * (y * y + z * z), 2.0F * (x * y + z * w), 2.0F * (x * z - y * w)},
        {2.0F * (x * y - z * w), 1.0F - 2.0F * (x * x + z * z), 2.0F * (y * z + x * w)},
        {2.0F * (x * z + y * w), 2.0F * (y * z - x * w), 1.0F - 2.0F * (x * x + y * y)},
    };
    engine::pyro::PyroEmitter::Orientation out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            float sum = 0.0F;
            for (std::size_t k = 0; k < 3; ++k) {
                sum += m[i][k] * q[k][j];
            }
            out[3 * i + j] = sum;
        }
    }
    return out;
}

}  // namespace

PyroComponentSystem::PyroComponentSystem() = default;

PyroComponentSystem::~PyroComponentSystem() {
    // Components still listed when the world goes must not reach back into a freed system.
    for (PyroEmitterUpdateComponent* c = m_head; c != nullptr;) {
        PyroEmitterUpdateComponent* const next = c->m_list_next;
        c->m_list_previous = nullptr;
        c->m_list_next = nullptr;
        c->m_linked = false;
        c = next;
    }
}

void PyroComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& out) {
    for (const std::uint32_t phase : {kSteppedPhase, kDeliverPhase, kAdvancePhase, kEndOfFramePhase}) {
        out.push_back({static_cast<std::uint8_t>(phase), static_cast<std::uint8_t>(kPriority)});
    }
}

void PyroComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&PyroEmitterUpdateComponent::staticClassInfo());
}

// Keeps the caller's pointer to the pool handle, not a copy, so that handle must outlive the
// components made here. The sub-system goes to the first render component system in the world's
// list; with none there yet, m_sub_system stays null.
void PyroComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
    World* const world = getWorld();
    if (world == nullptr) {
        return;
    }
    for (const std::unique_ptr<ComponentSystem>& system : world->getComponentSystems()) {
        if (auto* const render = RenderComponentSystem::fast_cast(system.get())) {
            m_sub_system = PyroRenderComponentSubSystem::fast_cast(
                render->addSubSystem(std::make_unique<PyroRenderComponentSubSystem>(this)));
            break;
        }
    }
}

void PyroComponentSystem::update(std::uint32_t phase, float /*dt*/) {
    if (phase == kSteppedPhase) {
        m_stepped = true;
    } else if (phase == kDeliverPhase) {
        deliverCompletions();
    }
}

void PyroComponentSystem::variableUpdate(std::uint32_t phase, float dt, float alpha) {
    if (phase == kAdvancePhase) {
        advanceEmitters(dt, alpha);
    } else if (phase == kEndOfFramePhase) {
        m_stepped = false;
    }
}

Component* PyroComponentSystem::createComponent(const casting::class_info& cls) {
    // The comparison is by identity, so a class derived from the update component is refused too.
    if (&cls != &PyroEmitterUpdateComponent::staticClassInfo()) {
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print(
            "PyroComponentSystem::createComponent - WARNING - the world has no memory pool; no %s made",
            cls.m_name);
        return nullptr;
    }
    void* const memory = mempool_memalign(m_pool->get(), 16, cls.m_size);
    if (memory == nullptr) {
        dbg::print(
            "PyroComponentSystem::createComponent - WARNING - the world's pool is out of memory; no %s made",
            cls.m_name);
        return nullptr;
    }
    return static_cast<Component*>(ClassMetadata::of(cls)->constructInPlace(memory));
}

// The class metadata is looked up while the object still exists, then the object is destroyed in
// place and its memory returns to the pool that createComponent took it from. m_pool is set by
// then, since createComponent makes nothing without a pool.
void PyroComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    ClassMetadata::of(component->classInfo())->destroyInPlace(component);
    mempool_free(m_pool->get(), component);
}

// Appends at the tail, so emitters advance in the order they joined. Linking twice changes
// nothing, which keeps m_count equal to the list's length.
void PyroComponentSystem::link(PyroEmitterUpdateComponent& component) {
    if (component.m_linked) {
        return;
    }
    component.m_list_previous = m_tail;
    component.m_list_next = nullptr;
    if (m_tail != nullptr) {
        m_tail->m_list_next = &component;
    } else {
        m_head = &component;
    }
    m_tail = &component;
    component.m_linked = true;
    ++m_count;
}

// Closes the gap on both sides, with m_head or m_tail standing in for a missing neighbour: taking
// B out of A, B, C joins A to C, and taking out a sole entry leaves both ends null.
void PyroComponentSystem::unlink(PyroEmitterUpdateComponent& component) {
    if (!component.m_linked) {
        return;
    }
    if (component.m_list_previous != nullptr) {
        component.m_list_previous->m_list_next = component.m_list_next;
    } else {
        m_head = component.m_list_next;
    }
    if (component.m_list_next != nullptr) {
        component.m_list_next->m_list_previous = component.m_list_previous;
    } else {
        m_tail = component.m_list_previous;
    }
    component.m_list_previous = nullptr;
    component.m_list_next = nullptr;
    component.m_linked = false;
    --m_count;
}

void PyroComponentSystem::advanceEmitters(float dt, float alpha) {
    for (PyroEmitterUpdateComponent* c = m_head; c != nullptr;) {
        // An emitter's update or its finished callback may unlink this component.
        PyroEmitterUpdateComponent* const next = c->m_list_next;
        // The copy keeps the emitter alive through this pass even if its callback gives the
        // component another one.
        const std::shared_ptr<engine::pyro::PyroEmitter> emitter = c->m_emitter;
        GameObject* const object = c->getGameObjectPointer();
        if (!emitter || object == nullptr) {
            c = next;
            continue;
        }
        // A new component is captured even when no fixed step ran, and both captures are made
        // equal, so that its first frames do not blend from a default transform.
        if (m_stepped || c->m_first) {
            c->m_previous = c->m_current;
            c->m_current = object->ensureTransform()->getWorldTransform();
            if (c->m_first) {
                c->m_previous = c->m_current;
                c->m_first = false;
            }
        }
        // Air needs no first-time case, because setEmitter seeds both values from the emitter.
        if (m_stepped) {
            c->m_previous_air = c->m_current_air;
            c->m_current_air = emitter->getAirVector();
        }
        const Transform t = Transform::lerp(c->m_previous, c->m_current, alpha);
        const Vector3<float>& inverse = c->m_inverse_scale;
        emitter->setOrientation(orientationOf(t, inverse));
        // The world position goes into emitter units: x 2 at scale 0.004, whose inverse is 250,
        // becomes 500. The render sub-system multiplies by the scale again when drawing.
        emitter->setPosition({t.position.x * inverse.x, t.position.y * inverse.y, t.position.z * inverse.z});
        // A paused emitter still follows its object and is still tested for completion; only its
        // time stands still.
        if (!c->m_paused) {
            emitter->update(dt, lerp(c->m_previous_air, c->m_current_air, alpha));
        }
        if (emitter->isFinished()) {
            Completion record;
            // Handles are stored because object and component may be gone by the fixed step that
            // reads the record; the shared pointer keeps the emitter for the message.
            record.object = GameObjectHandle(object);
            record.emitter = emitter;
            record.render_component = ComponentHandle(object->getComponent<PyroEmitterRenderComponent>());
            m_completions.push_back(std::move(record));
        }
        c = next;
    }
}

void PyroComponentSystem::deliverCompletions() {
    // Handlers may queue more (or destroy objects); only the records of the start are delivered.
    m_delivering.swap(m_completions);
    for (Completion& record : m_delivering) {
        GameObject* const object = record.object.get();
        if (object == nullptr) {
            continue;
        }
        // Resolved before the message goes out, so the check below compares with the component
        // that finished, not with one a handler has put in its place.
        auto* const render = record.render_component.get<PyroEmitterRenderComponent>();
        PyroEmitterCompleteMessage message(record.object, record.emitter);
        object->sendMessage(&message);
        if (object->isDestroyed() || render == nullptr || render->isDestroyed()) {
            continue;
        }
        auto* const current = object->getComponent<PyroEmitterRenderComponent>();
        // If component 7 finished and the object now carries component 9, the ids differ and the
        // object lives on with its new effect.
        if (current != nullptr && current->id() == render->id()) {
            object->destroy();
        }
    }
    m_delivering.clear();
}

}  // namespace engine::hydra::pyro
