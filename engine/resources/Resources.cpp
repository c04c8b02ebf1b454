#include "engine/resources/Resources.h"

#include <algorithm>

namespace engine {

void ResourceTaskQueue::queueTask(Task task) {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

void ResourceTaskQueue::flush() {
    std::vector<Task> running;
    {
        std::lock_guard lock(m_mutex);
        if (m_tasks.empty()) {
            return;
        }
        running.swap(m_tasks);
    }
    // Run outside the lock: a task may queue another.
    for (auto& task : running) {
        if (task) {
            task();
        }
    }
}

std::size_t ResourceTaskQueue::pendingTasks() const {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

Resources& Resources::instance() {
    static Resources resources;
    return resources;
}

evt::Event<Resources*>& Resources::onInstallLoaders() {
    static evt::Event<Resources*> event(
        "Resources_onInstallLoaders",
        "Called when resource loaders should be installed into the resource manager");
    return event;
}

// Loader selection tests classes by their numbers, so the class tree is numbered first.
Resources::Resources() {
    (void)casting::class_registry::instance();
    onInstallLoaders().fire(this);
}

void Resources::insertLoader(std::vector<Loader>& list, Loader loader) {
    const auto at = std::upper_bound(list.begin(), list.end(), loader.priority,
                                     [](int p, const Loader& e) { return p < e.priority; });
    list.insert(at, std::move(loader));
}

void Resources::addLoader(const std::string& extension, const casting::class_info& resourceClass,
                          ResourceLoader loader, int priority) {
    std::lock_guard lock(m_state_mutex);
    insertLoader(m_extension_loaders[extension], {&resourceClass, std::move(loader), priority});
}

void Resources::addBuiltinLoader(const std::string& name, const casting::class_info& resourceClass,
                                 ResourceLoader loader, int priority) {
    std::lock_guard lock(m_state_mutex);
    insertLoader(m_builtin_loaders[name], {&resourceClass, std::move(loader), priority});
}

std::vector<Resources::Loader> Resources::loadersFor(const URI& uri,
                                                     const casting::class_info& wanted) const {
    const auto& table = uri.scheme() == "builtin" ? m_builtin_loaders : m_extension_loaders;
    const auto found = table.find(uri.scheme() == "builtin" ? uri.path() : uri.getExtension());
    std::vector<Loader> result;
    if (found == table.end()) {
        return result;
    }
    // A loader may serve a request for its class, for a base of it, or for a class derived from it
    // (it may make one); the typed request checks what comes back.
    for (const Loader& loader : found->second) {
        if (loader.resource_class->isA(wanted) || wanted.isA(*loader.resource_class)) {
            result.push_back(loader);
        }
    }
    return result;
}

std::shared_ptr<Resource> Resources::get(const URI& uri, const casting::class_info& wanted,
                                         const LoadOptions* options) {
    std::vector<Loader> loaders;
    {
        std::lock_guard lock(m_state_mutex);
        const auto found = m_loaded.find(uri);
        if (found != m_loaded.end()) {
            return found->second;
        }
        loaders = loadersFor(uri, wanted);
    }
    static const LoadOptions kNoOptions;
    // Loaders run outside the lock: they may ask for the resources they depend on.
    for (const Loader& loader : loaders) {
        LoadResult result = loader.load(*this, uri, options != nullptr ? *options : kNoOptions);
        if (!result.resource) {
            continue;
        }
        if (result.resource->getURI().scheme().empty()) {
            result.resource->setURI(uri);
        }
        std::lock_guard lock(m_state_mutex);
        if (result.keep_as_instance) {
            m_instances.push_back(result.resource);
            return result.resource;
        }
        // Another thread may have filed the same URI meanwhile; the first one filed wins.
        return m_loaded.emplace(uri, result.resource).first->second;
    }
    return nullptr;
}

LoadOptions Resources::createLoadOptions(ResourceParameterValue value) {
    return LoadOptions{{std::string(), std::move(value)}};
}

void Resources::unloadAll() {
    std::map<URI, std::shared_ptr<Resource>> dropped;
    {
        std::lock_guard lock(m_state_mutex);
        dropped.swap(m_loaded);
    }
}

void Resources::suspend() {
    std::lock_guard lock(m_state_mutex);
    m_suspended = true;
}

void Resources::resume() {
    std::lock_guard lock(m_state_mutex);
    m_suspended = false;
}

void Resources::pruneExpired() {
    std::lock_guard lock(m_state_mutex);
    std::erase_if(m_instances, [](const std::weak_ptr<Resource>& instance) { return instance.expired(); });
    ++m_prune_runs;
}

bool Resources::isSuspended() const {
    std::lock_guard lock(m_state_mutex);
    return m_suspended;
}

std::uint64_t Resources::pruneRuns() const {
    std::lock_guard lock(m_state_mutex);
    return m_prune_runs;
}

std::size_t Resources::watchedInstances() const {
    std::lock_guard lock(m_state_mutex);
    return m_instances.size();
}

}  // namespace engine
