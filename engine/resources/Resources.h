#pragma once
// The process-wide resource manager. Every part of the engine and every script asks it for a URI, a
// wanted class and optional load options, and receives a shared resource or null.
//
// Held resources are filed by canonical URI in the alive table, each entry under the class it was
// filed for; one URI may hold several entries (other classes, and the NullResource of a class whose
// load failed). A request is answered from there, else from the dead table (resources unloaded while
// still held elsewhere, taken back when asked for again), else by the loaders registered for the
// wanted class under the URI's builtin name or extension, in ascending priority. Per-use objects and
// resources filed under no URI are only watched weakly, as instances.
//
// Suspension and resumption call every held resource's loader in dependency order: a resource is
// suspended before the resources it uses and resumed after them. The task queue holds work that must
// wait for the next frame.
//
// Main thread only; the manager takes no locks.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/core/evt/Event.h"
#include "engine/resources/LoadFlags.h"
#include "engine/resources/LoadOptions.h"
#include "engine/resources/LoadResult.h"
#include "engine/resources/Resource.h"
#include "engine/resources/ResourceFetchFunction.h"
#include "engine/resources/ResourceTaskQueue.h"

namespace engine {

class ResourceGroup;
class ResourceLoader;
class ResourceObserver;
struct InstanceResult;

class Resources {
public:
    using FetchFunction = ResourceFetchFunction;
    using Task = ResourceTaskQueue::Task;

    // Made on the first call; its making fires "Resources_onInstallLoaders".
    [[nodiscard]] static Resources& instance();

    // "Resources_onInstallLoaders", fired with the manager when it is made: loader modules subscribe
    // during static initialisation and register their loaders from it.
    [[nodiscard]] static evt::Event<Resources*>& onInstallLoaders();

    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    // Runs the tasks posted from here on at once, drops those still queued, then lets go of
    // everything it holds.
    ~Resources();

    // Registers a loader (not owned; it must outlive the manager) for a file extension without the
    // dot and a resource class, and for each base of the class up to, not including, engine::Resource:
    // a request for a base class finds the loaders of its subclasses, a request for engine::Resource
    // none. Lower priorities are tried first; equal ones in registration order. Registering the same
    // loader again for a class gives it the new priority.
    void addLoader(const std::string& extension, const casting::class_info& resourceClass,
                   ResourceLoader* loader, std::int32_t priority);
    // The same for the URI "builtin://" followed by `name`.
    void addBuiltinLoader(const std::string& name, const casting::class_info& resourceClass,
                          ResourceLoader* loader, std::int32_t priority);

    // The resource for `uri` of the class `wanted` or one derived from it: what is held, else what the
    // loaders make. Null when nothing can be made, and for a URI whose load failed until that URI is
    // unloaded. `options` null means none; `loader` non-null loads with that loader alone, without
    // looking at what is held. The class of the result is not tested here: use get<T>.
    [[nodiscard]] std::shared_ptr<Resource> get(const URI& uri, const LoadOptions* options,
                                                ResourceLoader* loader, LoadFlags flags,
                                                const casting::class_info& wanted);
    // The same for T, and null unless the result is a T.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> get(const URI& uri, const LoadOptions* options = nullptr,
                                         LoadFlags flags = LoadFlags::kBoth) {
        return casting::fast_cast<T>(get(uri, options, nullptr, flags, T::staticClassInfo()));
    }

    // A resource made from caller data by a loader's create; `type` picks the loaders as an
    // extension does.
    [[nodiscard]] std::shared_ptr<Resource> create(const std::string& type, void* data,
                                                   const LoadOptions* options, ResourceLoader* loader,
                                                   LoadFlags flags, const casting::class_info& wanted);

    // The resource held for the URI whose filed class is `wanted` or derived from it; one found
    // unloaded but still alive is filed again. What the fetch function of every loader call answers.
    [[nodiscard]] std::shared_ptr<Resource> findLoaded(const URI& uri, const casting::class_info& wanted);
    // Files a load result and hands its resource out.
    std::shared_ptr<Resource> load(const LoadResult& result, const casting::class_info& wanted,
                                   LoadFlags flags);
    // Files a resource under a URI and a class (null: the resource's own class). Refused for null, for
    // an object already filed under the URI, and for a second NullResource of one class.
    bool fileLoaded(const URI& uri, const std::shared_ptr<Resource>& resource,
                    const casting::class_info* resourceClass);
    // Watches a per-use object weakly.
    void addInstance(const std::shared_ptr<Resource>& resource);

    // Drops the URI's alive entries; one still held elsewhere moves to the dead table until its last
    // holder lets go, unless `force` is set.
    void unload(const URI& uri, bool force = false);
    // The same for the resource's own URI; the caller's reference does not count as a holder. Taken
    // as the caller's own pointer type, so that no converted copy counts as one either.
    template <class T>
    requires std::derived_from<T, Resource>
    void unload(const std::shared_ptr<T>& resource, bool force = false) {
        unloadResource(resource.get(), force);
    }
    // The same for a resource that the caller holds through one reference of its own which it does
    // not hand in (a script's value of it): that reference counts as the caller's.
    void unload(const Resource& resource, bool force = false) { unloadResource(&resource, force); }
    // The same, without force, for every member of the group that is still alive.
    void unload(const std::shared_ptr<ResourceGroup>& group);
    // Every alive entry whose scheme is `scheme` and whose whole path matches `pathRegex` (one of the
    // engine's regular expressions); held ones move to the dead table. A pattern that does not compile
    // is reported and unloads nothing.
    void unload(const std::string& scheme, const std::string& pathRegex);
    void unload(const char* scheme, const char* pathRegex) {
        unload(std::string(scheme), std::string(pathRegex));
    }
    // Empties both tables, builtin and null resources included.
    void unloadAll();
    // Drops every alive entry that only the manager holds, builtin and null resources excepted, the
    // most recently made first, so that a chain of dependants goes in one pass; then every dead entry
    // whose resource has died.
    void unloadUnreferencedResources();

    // Resources filed from now on go to the most recently added group that matches their URI.
    // Null is ignored; nothing stops adding a group twice.
    void addResourceGroup(std::shared_ptr<ResourceGroup> group);
    // Removes the first entry holding the group.
    void removeResourceGroup(const std::shared_ptr<ResourceGroup>& group);

    void addObserver(std::shared_ptr<ResourceObserver> observer);
    void removeObserver(const std::shared_ptr<ResourceObserver>& observer);

    // The sum of getMemoryUsage over every alive entry and every living dead one (a resource filed
    // twice counts twice), at most the largest 32-bit integer.
    [[nodiscard]] std::int32_t getTotalMemoryUsage() const;
    // Forgets the instances that have died; the engine's present step calls it about once a second.
    void pruneInstances();

    // A new list holding one option with an empty name.
    [[nodiscard]] static std::unique_ptr<LoadOptions> createLoadOptions(ResourceParameterValue value);
    // Frees a list made by createLoadOptions; null is ignored.
    static void destroyLoadOptions(std::unique_ptr<LoadOptions> options);

    // Posts a task for the next flush (at once while the manager is being destroyed).
    void runOrQueue(Task task) { m_tasks.runOrQueue(std::move(task)); }
    // Runs the task queue.
    void flush() { m_tasks.flush(); }
    [[nodiscard]] ResourceTaskQueue& getTaskQueue() { return m_tasks; }

    // Marks every held resource suspended and calls its loader's suspend, dependants first.
    void suspend();
    // Unmarks them and calls their loaders' resume, dependencies first.
    void resume();

    [[nodiscard]] std::size_t getAliveEntryCount() const;
    [[nodiscard]] std::size_t getDeadEntryCount() const;
    [[nodiscard]] std::size_t getInstanceCount() const { return m_instances.size(); }

protected:
    // The process-wide manager comes from instance(); tests make managers of their own.
    Resources();

private:
    struct AliveEntry {
        std::shared_ptr<Resource> resource;
        const casting::class_info* resourceClass = nullptr;
    };
    struct DeadEntry {
        std::weak_ptr<Resource> resource;
        const casting::class_info* resourceClass = nullptr;
    };
    struct LoaderEntry {
        ResourceLoader* loader = nullptr;
        std::int32_t priority = 0;
        std::vector<std::string> extensions;
    };
    using LoaderList = std::vector<LoaderEntry>;
    using LoadersByName = std::unordered_map<std::string, LoaderList>;
    using ClassKey = const casting::class_info*;

    static void registerLoader(LoaderList& list, ResourceLoader* loader, std::int32_t priority,
                               const std::string* extension);
    [[nodiscard]] std::shared_ptr<Resource> loadWithLoaders(const LoaderList& registered, const URI& uri,
                                                            const std::string& name,
                                                            const LoadOptions* options,
                                                            const casting::class_info& wanted,
                                                            LoadFlags flags);
    [[nodiscard]] std::shared_ptr<Resource> handOut(InstanceResult result);
    [[nodiscard]] InstanceResult instantiate(const std::shared_ptr<Resource>& resource);
    void notifyAdded(const std::shared_ptr<Resource>& resource);
    void unloadResource(const Resource* resource, bool force);
    void unloadEntries(const URI& uri, long threshold, bool force);
    void addDeadEntry(const URI& uri, const std::shared_ptr<Resource>& resource,
                      const casting::class_info* resourceClass);
    [[nodiscard]] std::vector<std::shared_ptr<Resource>> collectResources() const;
    // Dependencies first; a cycle is reported for `operation` and broken where the walk closes it.
    [[nodiscard]] static std::vector<std::shared_ptr<Resource>> topologicalOrder(
        const std::vector<std::shared_ptr<Resource>>& resources, const char* operation);
    [[nodiscard]] const LoadOptions& optionsOrDefault(const LoadOptions* options) const {
        return options != nullptr ? *options : *m_default_options;
    }

    FetchFunction m_fetch;
    std::unordered_map<URI, std::vector<AliveEntry>> m_alive;
    std::unordered_map<URI, std::vector<DeadEntry>> m_dead;
    std::unordered_map<ClassKey, LoadersByName> m_loaders_by_extension;
    std::unordered_map<ClassKey, LoaderList> m_loaders_by_class;
    std::unordered_map<ClassKey, LoadersByName> m_builtin_loaders;
    std::vector<std::shared_ptr<ResourceGroup>> m_groups;
    std::vector<std::shared_ptr<ResourceObserver>> m_observers;
    std::vector<std::weak_ptr<Resource>> m_instances;
    ResourceTaskQueue m_tasks;
    std::unique_ptr<LoadOptions> m_default_options;
};

}  // namespace engine
