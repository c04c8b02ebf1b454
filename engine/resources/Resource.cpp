/*
 * Gives each resource its id and keeps strong references to the resources it uses. Dependencies
 * live in the inline slots until those overflow into m_more_dependencies, and once that vector
 * exists the slots stay empty. Each dependency method therefore asks for the vector first and
 * touches the slots only without it.
 */
#include "engine/resources/Resource.h"

#include <algorithm>

#include "engine/core/IdGenerator.h"

KR_CLASS_IMPL(engine::Resource, engine::class_base, "engine::Resource")

namespace engine {

namespace {

// Main thread only, like the manager.
IdGenerator& resourceIds() {
    // Made on first use, so a resource built during static initialisation finds it constructed.
    static IdGenerator ids;
    return ids;
}

}  // namespace

Resource::Resource() : Resource(nullptr, URI()) {}

Resource::Resource(ResourceLoader* loader) : Resource(loader, URI()) {}

Resource::Resource(ResourceLoader* loader, URI uri)
    : m_uri(std::move(uri)), m_id(resourceIds().next()), m_loader(loader) {}

Resource::~Resource() = default;

std::int32_t Resource::getMemoryUsage() const {
    return static_cast<std::int32_t>(classInfo().m_size);
}

void Resource::addDependency(const std::shared_ptr<Resource>& dependency) {
    if (!dependency) {
        return;
    }
    if (m_more_dependencies) {
        m_more_dependencies->push_back(dependency);
        return;
    }
    // Searches for any empty slot, not just the end, so a slot cleared by removeDependency is
    // filled again before the vector is made.
    const auto empty = std::find(m_dependencies.begin(), m_dependencies.end(), nullptr);
    if (empty != m_dependencies.end()) {
        *empty = dependency;
        return;
    }
    m_more_dependencies.emplace();
    // Reached only with all three slots full: A, B, C and a new D become a vector of four in that
    // order.
    m_more_dependencies->reserve(kInlineDependencies + 1);
    for (auto& slot : m_dependencies) {
        m_more_dependencies->push_back(std::move(slot));
        slot.reset();
    }
    m_more_dependencies->push_back(dependency);
}

void Resource::removeDependency(const std::shared_ptr<Resource>& dependency) {
    if (!dependency) {
        return;
    }
    if (m_more_dependencies) {
        const auto found = std::find(m_more_dependencies->begin(), m_more_dependencies->end(), dependency);
        if (found != m_more_dependencies->end()) {
            // The vector stays in use even when this empties it; the slots are not taken up again.
            m_more_dependencies->erase(found);
        }
        return;
    }
    for (auto& slot : m_dependencies) {
        if (slot == dependency) {
            slot.reset();
        }
    }
}

bool Resource::hasDependency(const std::shared_ptr<Resource>& dependency) const {
    if (!dependency) {
        return false;
    }
    if (m_more_dependencies) {
        return std::find(m_more_dependencies->begin(), m_more_dependencies->end(), dependency) !=
               m_more_dependencies->end();
    }
    return std::find(m_dependencies.begin(), m_dependencies.end(), dependency) != m_dependencies.end();
}

std::size_t Resource::getDependencyCount() const {
    if (m_more_dependencies) {
        return m_more_dependencies->size();
    }
    return static_cast<std::size_t>(std::count_if(m_dependencies.begin(), m_dependencies.end(),
                                                  [](const auto& slot) { return slot != nullptr; }));
}

std::shared_ptr<Resource> Resource::getDependency(std::size_t index) const {
    if (m_more_dependencies) {
        return index < m_more_dependencies->size() ? (*m_more_dependencies)[index] : nullptr;
    }
    for (const auto& slot : m_dependencies) {
        // Only filled slots use up the index. With slots A, empty, C and index 1, A lowers it to
        // 0, the gap is passed over and C is returned.
        if (slot && index-- == 0) {
            return slot;
        }
    }
    return nullptr;
}

}  // namespace engine
