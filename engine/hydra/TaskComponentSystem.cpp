#include "engine/hydra/TaskComponentSystem.h"

#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/TaskComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/memory/Mempool.h"

KR_CLASS_IMPL(engine::hydra::TaskComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::TaskComponentSystem")
KR_CLASS_METADATA(engine::hydra::TaskComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::TaskComponentSystem>())

namespace engine::hydra {

namespace {

// How many components ahead of the walk their lines are asked for.
constexpr int kLookAhead = 8;
constexpr std::size_t kLine = 64;

void warm(const void* address) {
    __builtin_prefetch(address);
}

void warmNode(const TaskComponentSystem::Node* node) {
    warm(node);
    warm(reinterpret_cast<const unsigned char*>(node) + kLine);
}

}  // namespace

// The object and the running sequence of a component whose own lines were asked for earlier.
void TaskComponentSystem::warmTicked(const TaskComponent& component) {
    if (const GameObject* const object = component.getGameObjectPointer()) {
        warm(object);
        if (const TransformComponent* const transform = object->getTransformComponent()) {
            warm(&transform->getLocalTransform());
        }
    }
    if (component.m_running != nullptr) {
        warm(component.m_running);
        warm(reinterpret_cast<const unsigned char*>(component.m_running) + kLine);
    }
}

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

void TaskComponentSystem::update(std::uint32_t phase, float dt) {
    if (phase != kTickPhase || m_list.next == &m_list) {
        return;
    }
    // Components made by the ticks wait for the next step.
    const Node* const last = m_list.prev;
    // Every tick chases pointers: node, component, its object and running sequence, the object's
    // transform. The lines of the components a few places ahead are asked for early, so that they
    // have arrived when the walk gets there. Nodes stay in memory for the whole walk, and a hint
    // never changes what the walk reads.
    Node* ahead = m_list.next;
    Node* near = m_list.next;
    for (int i = 0; i < kLookAhead && ahead != &m_list; ++i) {
        warmNode(ahead);
        ahead = ahead->next;
    }
    for (int i = 0; i < kLookAhead / 2 && near != &m_list; ++i) {
        near = near->next;
    }
    for (Node* node = m_list.next;; node = node->next) {
        if (ahead != &m_list) {
            warmNode(ahead);
            ahead = ahead->next;
        }
        if (near != &m_list) {
            warmTicked(*componentOf(near));
            near = near->next;
        }
        if (!node->skip) {
            TaskComponent* const component = componentOf(node);
            const GameObject* const object = component->getGameObjectPointer();
            const std::uint32_t layers = object == nullptr ? 0U : object->getLayers();
            if (object != nullptr && (layers == 0 ? m_include_unlayered : (layers & m_layer_mask) != 0)) {
                tickComponent(*component, dt);
            }
        }
        // Nodes leave the list only when the world frees their components, after the step's phases.
        if (node == last) {
            break;
        }
    }
}

void TaskComponentSystem::tickComponent(TaskComponent& component, float dt) {
    if (SequenceTask* const sequence = component.m_running) {
        GameObject* const object = component.getGameObjectPointer();
        if (sequence->isFinished()) {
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
