#include "engine/hydra/DefaultComponentSystem.h"

#include "engine/core/dbg/Print.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/Component.h"
#include "engine/hydra/World.h"
#include "engine/memory/Mempool.h"

KR_CLASS_IMPL(engine::hydra::DefaultComponentSystem, engine::hydra::ComponentSystem,
              "engine::hydra::DefaultComponentSystem")
KR_CLASS_METADATA(engine::hydra::DefaultComponentSystem,
                  engine::hydra::ClassMetadata::forObject<engine::hydra::DefaultComponentSystem>())

namespace engine::hydra {

void DefaultComponentSystem::getUpdatePhases(std::vector<UpdatePhase>& /*out*/) {}

void DefaultComponentSystem::getComponentTypes(std::vector<const casting::class_info*>& out) {
    for (const auto& [cls, alignment] : m_classes) {
        out.push_back(cls);
    }
}

void DefaultComponentSystem::attach(const MempoolPtr* pool) {
    m_pool = pool;
}

void DefaultComponentSystem::addComponentType(const casting::class_info& cls, std::uint32_t alignment) {
    if (m_classes.contains(&cls)) {
        return;
    }
    const ClassMetadata* const metadata = ClassMetadata::of(cls);
    if (!cls.isA(Component::staticClassInfo()) || metadata == nullptr ||
        metadata->constructInPlace == nullptr || metadata->destroyInPlace == nullptr) {
        dbg::print(
            "DefaultComponentSystem::addComponentType - WARNING - %s is no component class that can "
            "be made",
            cls.m_name);
        return;
    }
    m_classes.emplace(&cls, alignment);
    if (World* const world = getWorld()) {
        world->addComponentSystemTypeMapping(this, cls);
    }
}

Component* DefaultComponentSystem::createComponent(const casting::class_info& cls) {
    const auto registered = m_classes.find(&cls);
    if (registered == m_classes.end()) {
        dbg::print("DefaultComponentSystem::createComponent - WARNING - %s is not registered", cls.m_name);
        return nullptr;
    }
    if (m_pool == nullptr || !*m_pool) {
        dbg::print(
            "DefaultComponentSystem::createComponent - WARNING - the world has no memory pool; no %s "
            "made",
            cls.m_name);
        return nullptr;
    }
    const std::uint32_t alignment = registered->second;
    void* const memory = alignment != 0 ? mempool_memalign(m_pool->get(), alignment, cls.m_size)
                                        : mempool_malloc(m_pool->get(), cls.m_size);
    if (memory == nullptr) {
        dbg::print(
            "DefaultComponentSystem::createComponent - WARNING - the world's pool is out of memory; "
            "no %s made",
            cls.m_name);
        return nullptr;
    }
    auto* const component = static_cast<Component*>(ClassMetadata::of(cls)->constructInPlace(memory));
    ++m_component_count;
    return component;
}

void DefaultComponentSystem::destroyComponent(Component* component) {
    if (component == nullptr) {
        return;
    }
    ClassMetadata::of(component->classInfo())->destroyInPlace(component);
    mempool_free(m_pool->get(), component);
    --m_component_count;
}

}  // namespace engine::hydra
