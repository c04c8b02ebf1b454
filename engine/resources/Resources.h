#pragma once
// The process-wide resource manager: resources by URI from loaders chosen by builtin name or file
// extension, the queue of tasks that must run on the main thread inside a frame, suspension and
// resumption, and the periodic pruning of per-use instances.
//
// A loader's result is either filed under its URI and handed to every later request (a shared
// resource), or handed out once and only watched weakly (a per-use instance, such as a render
// target, which every user needs for itself).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/URI.h"
#include "engine/core/evt/Event.h"
#include "engine/resources/LoadOptions.h"
#include "engine/resources/Resource.h"

namespace engine {

// Work put off by loaders and other threads until it may touch the graphics context.
class ResourceTaskQueue {
public:
    using Task = std::function<void()>;

    void queueTask(Task task);
    // Runs every queued task in the order queued, then empties the queue. Tasks queued while
    // flushing run in the next flush.
    void flush();
    [[nodiscard]] std::size_t pendingTasks() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Task> m_tasks;
};

class Resources;

struct LoadResult {
    std::shared_ptr<Resource> resource;
    // Handed to this request only and never filed under its URI.
    bool keep_as_instance = false;
};

using ResourceLoader = std::function<LoadResult(Resources&, const URI&, const LoadOptions&)>;

class Resources : public ResourceTaskQueue {
public:
    [[nodiscard]] static Resources& instance();

    // "Called when resource loaders should be installed into the resource manager": fired once,
    // with the manager, when it is first created.
    [[nodiscard]] static evt::Event<Resources*>& onInstallLoaders();

    // Loaders are tried in ascending priority; `resourceClass` is the class they produce, so that a
    // request for an unrelated class does not run them.
    void addLoader(const std::string& extension, const casting::class_info& resourceClass,
                   ResourceLoader loader, int priority);
    void addBuiltinLoader(const std::string& name, const casting::class_info& resourceClass,
                          ResourceLoader loader, int priority);

    // The resource filed under `uri`, else the first loader result; null when no loader produces
    // one. The scheme "builtin" selects loaders by the path, every other URI by its extension.
    [[nodiscard]] std::shared_ptr<Resource> get(const URI& uri, const casting::class_info& wanted,
                                                const LoadOptions* options = nullptr);
    // The same, null unless the result is a T or derived from it.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> get(const URI& uri, const LoadOptions* options = nullptr) {
        std::shared_ptr<Resource> found = get(uri, T::staticClassInfo(), options);
        if (!found || !found->classInfo().isA(T::staticClassInfo())) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(std::move(found));
    }

    // A list holding one unnamed option.
    [[nodiscard]] static LoadOptions createLoadOptions(ResourceParameterValue value);

    // Forgets every filed resource (users keep theirs alive).
    void unloadAll();

    void suspend();
    void resume();
    // Drops the entries of per-use instances that no longer exist.
    void pruneExpired();

    [[nodiscard]] bool isSuspended() const;
    [[nodiscard]] std::uint64_t pruneRuns() const;
    [[nodiscard]] std::size_t watchedInstances() const;

private:
    Resources();

    struct Loader {
        const casting::class_info* resource_class = nullptr;
        ResourceLoader load;
        int priority = 0;
    };
    static void insertLoader(std::vector<Loader>& list, Loader loader);
    [[nodiscard]] std::vector<Loader> loadersFor(const URI& uri, const casting::class_info& wanted) const;

    mutable std::mutex m_state_mutex;
    bool m_suspended = false;
    std::uint64_t m_prune_runs = 0;
    std::map<std::string, std::vector<Loader>> m_builtin_loaders;
    std::map<std::string, std::vector<Loader>> m_extension_loaders;
    std::map<URI, std::shared_ptr<Resource>> m_loaded;
    std::vector<std::weak_ptr<Resource>> m_instances;
};

}  // namespace engine
