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
#include "engine/hydra/TransformComponent.h"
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

}  // namespace

void TaskComponentSystem::update(std::uint32_t phase, float dt) {
    if (phase != kTickPhase || m_list.next == &m_list) {
        return;
    }
    m_order.compactIfSparse();
    // A tick follows a chain of pointers (node, object, root sequence, its running task, that
    // task's own running task, the transform) that lies scattered over the pool and the heap, each
    // link waiting for the one before. So the walk looks ahead in the creation order: every place a
    // few components further asks for the next link of its chain, which the place before it has
    // brought in by then.
    const auto at = [this](std::size_t index) -> const TaskComponent* {
        const Node* const node = m_order.at(index);
        return node == nullptr ? nullptr : componentOf(node);
    };
    // The walk runs to the end of the order as it stands, so a component that a tick creates is
    // ticked in this same walk; the order is the list's (creation order).
    m_walking = true;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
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
            tickComponent(*component, dt);
        }
    }
    m_walking = false;
}

bool TaskComponentSystem::tickTweenLoop(SequenceTask& sequence, GameObject* object, TaskComponent& component,
                                        float dt) {
    // Every test the two walks would make before they reach the tween, in their order; the tween
    // must neither start nor finish here (both hand over to the next task, which the walks do).
    if (sequence.m_kind != Task::Kind::Sequence || sequence.m_index >= sequence.m_children.size() ||
        !sequence.m_active || ContainerTask::stopRequested(&component)) {
        return false;
    }
    Task* const running = sequence.m_children[sequence.m_index].get();
    if (running->m_kind != Task::Kind::Loop || !running->m_active) {
        return false;
    }
    auto* const loop = static_cast<LoopTask*>(running);
    if (loop->m_index >= loop->m_children.size()) {
        return false;
    }
    Task* const leaf = loop->m_children[loop->m_index].get();
    if (leaf->m_kind != Task::Kind::MoveOffset || !leaf->m_active) {
        return false;
    }
    auto* const tween = static_cast<MoveOffsetTask*>(leaf);
    // The same subtraction the tween's update makes: it goes on when time is left after it.
    if (!(tween->getRemaining() - dt > 0.0F)) {
        return false;
    }
    // Held as the walks hold them, so that whatever the update sets off sees the same containers.
    const ContainerTask::UpdateScope sequenceScope(sequence);
    const ContainerTask::UpdateScope loopScope(*loop);
    tween->MoveOffsetTask::update(object, &component, dt);
    return true;
}

void TaskComponentSystem::tickComponent(TaskComponent& component, float dt) {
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
    node->prev->next = node->next;
    node->next->prev = node->prev;
    (void)m_order.remove(node);
    if (!m_walking) {
        m_order.compactIfMostlyGaps();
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
