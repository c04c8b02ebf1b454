#include "engine/hydra/TaskComponentSystem.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/ContainerTask.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/LoopTask.h"
#include "engine/hydra/MoveOffsetTask.h"
#include "engine/hydra/PrefetchBytes.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TimedTask.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/TransformTween.h"
#include "engine/math/Easing.h"
#include "engine/memory/Mempool.h"

KR_CLASS_IMPL(engine::hydra::TaskComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::TaskComponentSystem")
KR_CLASS_METADATA(engine::hydra::TaskComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::TaskComponentSystem>())

namespace engine::hydra {

static_assert(sizeof(TaskComponentSystem::Node) % 16 == 0, "the component behind the node must stay aligned");

TaskComponentSystem::TaskComponentSystem() {
    m_list.next = &m_list;
    m_list.prev = &m_list;
}

TaskComponentSystem::~TaskComponentSystem() {
    while (m_list.next != &m_list) {
        unlink(m_list.next);
    }
}

TaskComponentSystem::Node* TaskComponentSystem::nodeOf(const TaskComponent* component) {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<TaskComponent*>(component));
    return reinterpret_cast<Node*>(bytes - sizeof(Node));
}

TaskComponent* TaskComponentSystem::componentOf(const Node* node) {
    auto* const bytes = reinterpret_cast<unsigned char*>(const_cast<Node*>(node));
    return reinterpret_cast<TaskComponent*>(bytes + sizeof(Node));
}

void TaskComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& out) {
    out.push_back({kTickPhase, kPriority});
}

void TaskComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    out.push_back(&TaskComponent::staticClassInfo());
}

void TaskComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
}

namespace {

// What one tick reads first of a task in a running tree: its class, flags and, for a container,
// where its children stand.
constexpr std::size_t kTaskHead = sizeof(ContainerTask);
// How far ahead a packed step asks for its transform: one packed step is a few nanoseconds against
// a trip to memory of a hundred or more.
constexpr std::size_t kPackedAhead = 32;

}  // namespace

inline bool TaskComponentSystem::stepPacked(PackedTween& packed, float dt) {
    // MoveOffsetTask::update's operations, in its order: the time spent, the progress of what is
    // left, the curve's value, and the change since the last value added to the local position.
    const float remaining = packed.remaining - dt;
    if (!(remaining > 0.0F)) {
        return false;
    }
    packed.remaining = remaining;
    const float progress = easing::progress(remaining, packed.duration);
    const Vector3<float> value = easing::evaluate(packed.curve, progress, packed.start, packed.end);
    TransformComponent* const transform = packed.target;
    const Vector3<float> change = value - packed.last;
    transform->setLocalPosition(transform->getLocalPosition() + change);
    packed.last = value;
    return true;
}

void TaskComponentSystem::update(std::uint32_t phase, float dt) {
    if (phase != kTickPhase || m_list.next == &m_list) {
        return;
    }
    const std::size_t places = m_order.size();
    m_order.compactIfSparse();
    if (m_order.size() != places) {
        unpackAll();
    }
    // A tick follows a chain of pointers (node, object, root sequence, its running task, that
    // task's own running task, the transform) that lies scattered over the pool and the heap, each
    // link waiting for the one before. So the walk looks ahead in the creation order: every place a
    // few components further asks for the next link of its chain, which the place before it has
    // brought in by then. A place that the packed step takes needs only its transform; one whose
    // tween ends in this step goes the walk's way like the rest.
    const auto at = [this, dt](std::size_t index) -> const TaskComponent* {
        if (index >= m_packed.size() ||
            (m_packed[index].tween != nullptr && m_packed[index].remaining - dt > 0.0F)) {
            return nullptr;
        }
        const Node* const node = m_order.at(index);
        return node == nullptr ? nullptr : componentOf(node);
    };
    // The walk runs to the end of the order as it stands, so a component that a tick creates is
    // ticked in this same walk; the order is the list's (creation order).
    m_walking = true;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        {
            PackedTween& packed = m_packed[i];
            if (packed.tween != nullptr) {
                if (i + kPackedAhead < m_packed.size()) {
                    if (const TransformComponent* const target = m_packed[i + kPackedAhead].target) {
                        // Written as well as read.
                        __builtin_prefetch(&target->getLocalPosition(), 1);
                    }
                }
                if (stepPacked(packed, dt)) {
                    continue;
                }
                // Its last step hands over to the next task: the walk makes it.
                unpack(packed);
            }
        }
        if (const TaskComponent* const c = at(i + 8)) {
            prefetchBytes(nodeOf(c), sizeof(Node) + sizeof(TaskComponent));
        }
        if (const TaskComponent* const c = at(i + 6)) {
            prefetchBytes(c->getGameObjectPointer(), sizeof(GameObject));
            prefetchBytes(c->m_running, kTaskHead);
        }
        if (const TaskComponent* const c = at(i + 4)) {
            if (const GameObject* const object = c->getGameObjectPointer()) {
                if (const TransformComponent* const transform = object->getTransformComponent()) {
                    // The tween writes the local position and tells the transform's system, whose
                    // pointer sits right in front of the local transform.
                    prefetchBytes(reinterpret_cast<const unsigned char*>(&transform->getLocalTransform()) -
                                      sizeof(void*),
                                  sizeof(void*) + sizeof(Vector3<float>));
                }
            }
            prefetchBytes(ContainerTask::runningSlot(c->m_running), sizeof(void*));
        }
        if (const TaskComponent* const c = at(i + 3)) {
            prefetchBytes(ContainerTask::runningChild(c->m_running), kTaskHead);
        }
        if (const TaskComponent* const c = at(i + 2)) {
            prefetchBytes(ContainerTask::runningSlot(ContainerTask::runningChild(c->m_running)),
                          sizeof(void*));
        }
        if (const TaskComponent* const c = at(i + 1)) {
            prefetchBytes(ContainerTask::runningChild(ContainerTask::runningChild(c->m_running)), kTaskHead);
        }
        const Node* const node = m_order[i];
        if (node == nullptr || node->skip) {
            continue;
        }
        TaskComponent* const component = componentOf(node);
        const GameObject* const object = component->getGameObjectPointer();
        const std::uint32_t layers = object == nullptr ? 0U : object->getLayers();
        if (object != nullptr && (layers == 0 ? m_include_unlayered : (layers & m_layer_mask) != 0)) {
            tick(*component, dt);
            packIfSteady(i, *component);
        }
    }
    m_walking = false;
}

void TaskComponentSystem::packIfSteady(std::size_t index, TaskComponent& component) {
    // Every component is ticked whatever its object's layers while the mask takes every layer and
    // the unlayered objects; the packed step does not look at the layers.
    if (m_layer_mask != ~0U || !m_include_unlayered || index >= m_packed.size() ||
        m_order[index] == nullptr || componentOf(m_order[index]) != &component || m_order[index]->skip ||
        component.isDestroyed() || component.m_cleared || m_packed[index].tween != nullptr) {
        return;
    }
    GameObject* const object = component.getGameObjectPointer();
    if (object == nullptr || object->isDestroyed()) {
        return;
    }
    // The transform the tween's step would find (and not make) there.
    TransformComponent* const transform = object->getTransformComponent();
    SequenceTask* const sequence = component.m_running;
    MoveOffsetTask* const tween = sequence == nullptr ? nullptr : tweenOfLoop(*sequence);
    if (transform == nullptr || tween == nullptr) {
        return;
    }
    ContainerTask* const loop = tween->m_container;
    // No walk of theirs under way, nothing cleared waiting for it to end, held by no packed step.
    for (const ContainerTask* const container :
         {static_cast<const ContainerTask*>(sequence), static_cast<const ContainerTask*>(loop)}) {
        if (container->m_updating != 0 || !container->m_cleared.empty() ||
            container->m_packed_by != nullptr) {
            return;
        }
    }
    if (tween->m_packed_by != nullptr) {
        return;
    }
    // The progress is not copied: it must be what the remaining time gives (it is after every
    // update), so that writing it back from the time restores it.
    if (tween->m_tween.channel != detail::TransformChannel::Position ||
        !(easing::progress(tween->m_remaining, tween->m_duration) == tween->m_progress)) {
        return;
    }
    PackedTween& packed = m_packed[index];
    packed.remaining = tween->m_remaining;
    packed.duration = tween->m_duration;
    packed.curve = tween->m_curve;
    packed.start = tween->m_tween.start;
    packed.end = tween->m_tween.end;
    packed.last = tween->m_tween.last;
    packed.target = transform;
    packed.tween = tween;
    sequence->m_packed_by = &component;
    loop->m_packed_by = &component;
    tween->m_packed_by = &component;
}

void TaskComponentSystem::unpack(PackedTween& packed) {
    MoveOffsetTask* const tween = packed.tween;
    if (tween == nullptr) {
        return;
    }
    // Null first: what the tasks read from here on is their own.
    packed.tween = nullptr;
    packed.target = nullptr;
    tween->m_remaining = packed.remaining;
    tween->m_progress = easing::progress(packed.remaining, packed.duration);
    tween->m_tween.last = packed.last;
    tween->m_packed_by = nullptr;
    ContainerTask* const loop = tween->m_container;
    loop->m_packed_by = nullptr;
    loop->m_container->m_packed_by = nullptr;
}

void TaskComponentSystem::unpackAll() {
    for (PackedTween& packed : m_packed) {
        unpack(packed);
    }
    m_packed.assign(m_order.size(), PackedTween{});
}

void TaskComponentSystem::leavePackedStep(TaskComponent& component) {
    auto* const system = TaskComponentSystem::fast_cast(component.getSystem());
    if (system == nullptr) {
        return;
    }
    const Node* const node = nodeOf(&component);
    if (node->next != nullptr && node->order < system->m_packed.size()) {
        unpack(system->m_packed[node->order]);
    }
}

float TaskComponentSystem::packedRemaining(const TimedTask& tween) {
    TaskComponent* const component = tween.m_packed_by;
    auto* const system = TaskComponentSystem::fast_cast(component->getSystem());
    return system->m_packed[nodeOf(component)->order].remaining;
}

std::size_t TaskComponentSystem::getPackedCount() const {
    std::size_t count = 0;
    for (const PackedTween& packed : m_packed) {
        count += packed.tween != nullptr ? 1 : 0;
    }
    return count;
}

MoveOffsetTask* TaskComponentSystem::tweenOfLoop(const SequenceTask& sequence) {
    if (sequence.m_kind != Task::Kind::Sequence || sequence.m_index >= sequence.m_children.size() ||
        !sequence.m_active) {
        return nullptr;
    }
    Task* const running = sequence.m_children[sequence.m_index].get();
    if (running->m_kind != Task::Kind::Loop || !running->m_active) {
        return nullptr;
    }
    const auto* const loop = static_cast<const LoopTask*>(running);
    if (loop->m_index >= loop->m_children.size()) {
        return nullptr;
    }
    Task* const leaf = loop->m_children[loop->m_index].get();
    if (leaf->m_kind != Task::Kind::MoveOffset || !leaf->m_active) {
        return nullptr;
    }
    return static_cast<MoveOffsetTask*>(leaf);
}

bool TaskComponentSystem::tickTweenLoop(SequenceTask& sequence, GameObject* object, TaskComponent& component,
                                        float dt) {
    // Every test the two walks would make before they reach the tween; the tween must neither start
    // nor finish here (both hand over to the next task, which the walks do).
    if (ContainerTask::stopRequested(&component)) {
        return false;
    }
    MoveOffsetTask* const tween = tweenOfLoop(sequence);
    // The same subtraction the tween's update makes: it goes on when time is left after it.
    if (tween == nullptr || !(tween->getRemaining() - dt > 0.0F)) {
        return false;
    }
    // Held as the walks hold them, so that whatever the update sets off sees the same containers.
    const ContainerTask::UpdateScope sequenceScope(sequence);
    const ContainerTask::UpdateScope loopScope(*tween->m_container);
    tween->MoveOffsetTask::update(object, &component, dt);
    return true;
}

void TaskComponentSystem::tickComponent(TaskComponent& component, float dt) {
    leavePackedStep(component);
    tick(component, dt);
}

void TaskComponentSystem::tick(TaskComponent& component, float dt) {
    if (SequenceTask* const sequence = component.m_running) {
        GameObject* const object = component.getGameObjectPointer();
        if (tickTweenLoop(*sequence, object, component, dt)) {
            // Done: a loop never finishes, so the sequence's walk would stop at it.
        } else if (sequence->isFinished()) {
            sequence->clear();
            sequence->start(object);
        } else {
            sequence->update(object, &component, dt);
        }
    }
    if (component.m_cleared) {
        while (component.m_roots.size() >= 2) {
            component.m_roots.erase(component.m_roots.begin());
        }
        component.m_cleared = false;
    }
}

void TaskComponentSystem::skip(TaskComponent& component) {
    leavePackedStep(component);
    nodeOf(&component)->skip = true;
}

Component* TaskComponentSystem::createComponent(const casting::class_info& cls) {
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (!cls.isA(TaskComponent::staticClassInfo()) || metadata == nullptr ||
        metadata->constructInPlace == nullptr) {
        dbg::print("TaskComponentSystem::createComponent - WARNING - %s is no task component class",
                   cls.m_name);
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print("TaskComponentSystem::createComponent - WARNING - the world has no memory pool");
        return nullptr;
    }
    void* const block = mempool_malloc(m_pool->get(), sizeof(Node) + cls.m_size);
    if (block == nullptr) {
        dbg::print("TaskComponentSystem::createComponent - WARNING - the world's pool is out of memory");
        return nullptr;
    }
    Node* const node = new (block) Node();
    auto* const component = static_cast<Component*>(
        metadata->constructInPlace(static_cast<unsigned char*>(block) + sizeof(Node)));
    ++m_created;
    m_order.add(node);
    m_packed.emplace_back();
    node->prev = m_list.prev;
    node->next = &m_list;
    m_list.prev->next = node;
    m_list.prev = node;
    ++m_linked;
    return component;
}

void TaskComponentSystem::unlink(Node* node) {
    if (node->next == nullptr) {
        return;
    }
    if (node->order < m_packed.size()) {
        unpack(m_packed[node->order]);
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    (void)m_order.remove(node);
    if (!m_walking) {
        const std::size_t places = m_order.size();
        m_order.compactIfMostlyGaps();
        if (m_order.size() != places) {
            unpackAll();
        }
    }
    node->next = nullptr;
    node->prev = nullptr;
    --m_linked;
}

void TaskComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    Node* const node = nodeOf(static_cast<TaskComponent*>(component));
    unlink(node);
    ClassMetadata::of(Component::staticClassInfo())->destroyInPlace(component);
    node->~Node();
    mempool_free(m_pool->get(), node);
    --m_created;
}

}  // namespace engine::hydra
