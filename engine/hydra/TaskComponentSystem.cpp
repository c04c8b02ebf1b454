#include "engine/hydra/TaskComponentSystem.h"

#include <new>

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/SequenceTask.h"
#include "engine/hydra/TaskComponent.h"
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

void TaskComponentSystem::update(std::uint32_t phase, float dt) {
    if (phase != kTickPhase || m_list.next == &m_list) {
        return;
    }
    // The walk runs to the list's end as it stands, so a component that a tick creates is ticked in
    // this same walk. Nodes leave the list only when the world frees their components, after the
    // step's phases, so the node in hand stays linked while its tick runs.
    for (Node* node = m_list.next; node != &m_list; node = node->next) {
        if (node->skip) {
            continue;
        }
        TaskComponent* const component = componentOf(node);
        const GameObject* const object = component->getGameObjectPointer();
        const std::uint32_t layers = object == nullptr ? 0U : object->getLayers();
        if (object != nullptr && (layers == 0 ? m_include_unlayered : (layers & m_layer_mask) != 0)) {
            tickComponent(*component, dt);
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
