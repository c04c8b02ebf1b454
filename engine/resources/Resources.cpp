/*
 * Hands out shared resources by URI, calling registered loaders when its tables hold no match. A
 * request runs from get through loadWithLoaders to load, which files the result in m_alive, and
 * then through instantiate and handOut, which settle what the caller receives. m_alive holds
 * strong references; an unforced unload by URI moves a resource still used elsewhere to the weak
 * m_dead, from which findLoaded can bring it back. Suspend and resume walk the collected resources
 * in dependency order. Loaders, observers and dying resources may call back into the manager, so
 * several steps copy or empty a list before outside code runs.
 */
#include "engine/resources/Resources.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/graph/exception.hpp>
#include <boost/graph/topological_sort.hpp>

#include "engine/core/dbg/Print.h"
#include "engine/core/regex/CompiledRegex.h"
#include "engine/resources/InstanceResult.h"
#include "engine/resources/NullLoader.h"
#include "engine/resources/NullResource.h"
#include "engine/resources/ResourceGroup.h"
#include "engine/resources/ResourceLoader.h"
#include "engine/resources/ResourceObserver.h"

namespace engine {

namespace {

constexpr std::size_t kTableSizeHint = 100;
constexpr const char* kBuiltinScheme = "builtin";

bool isNullResource(const Resource& resource) {
    return resource.classInfo().isA(NullResource::staticClassInfo());
}

// Always gives printable text, since a null pointer must not reach a %s in the messages.
const char* className(const casting::class_info* record) {
    return record != nullptr && record->m_name != nullptr ? record->m_name : "";
}

// The whole text; a text holding a zero byte matches nothing (the matcher stops at the first one).
regex::Result matchesWhole(regex::CompiledRegex& expression, const std::string& text) {
    if (text.find('\0') != std::string::npos) {
        return regex::Result::Code::NoMatch;
    }
    return regex::match(expression, text.c_str());
}

// Removes one occurrence, so a group or observer registered twice has to be removed twice.
template <class T>
void eraseFirst(std::vector<T>& list, const T& item) {
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) {
        list.erase(found);
    }
}

// Records the finishing order of a depth-first walk and ignores back edges: the order a
// topological sort gives, with each cycle broken where the walk closes it.
class FinishOrder : public boost::default_dfs_visitor {
public:
    // Boost passes visitors by value; through the pointer every copy appends to the caller's one
    // vector.
    explicit FinishOrder(std::vector<std::size_t>& order) : m_order(&order) {}
    template <class Vertex, class Graph>
    void finish_vertex(Vertex vertex, const Graph& /*graph*/) const {
        // A vertex finishes after everything reachable from it that was not already being visited,
        // which puts dependencies ahead of their users.
        m_order->push_back(vertex);
    }

private:
    std::vector<std::size_t>* m_order;
};

}  // namespace

Resources& Resources::instance() {
    static Resources resources;
    return resources;
}

evt::Event<Resources*>& Resources::onInstallLoaders() {
    // A local static, so that code running during static initialisation can subscribe before a
    // manager exists.
    static evt::Event<Resources*> event(
        "Resources_onInstallLoaders",
        "Called when all resource loaders should be installed into an instance of Resources");
    return event;
}

// The fetch function captures this, so the manager has to stay at one address for as long as
// loaders use it.
Resources::Resources()
    : m_fetch([this](const URI& uri, const casting::class_info& wanted) { return findLoaded(uri, wanted); }),
      m_alive(kTableSizeHint),
      m_dead(kTableSizeHint),
      m_loaders_by_extension(kTableSizeHint),
      m_loaders_by_class(kTableSizeHint),
      m_builtin_loaders(kTableSizeHint),
      m_default_options(std::make_unique<LoadOptions>()) {
    // Loader selection tests classes by their numbers, so the class tree is numbered first. The null
    // loader is made before the manager is done, so that it outlives the null resources it holds.
    (void)casting::class_registry::instance();
    (void)NullLoader::instance();
    // Fired last, when the tables are ready for registrations. Subscribers must use the pointer
    // they are given: calling instance() here would re-enter the static that is still being
    // initialised.
    onInstallLoaders().fire(this);
}

Resources::~Resources() {
    // Set before the discard, because dropping a queued task can release what it captured, and a
    // task posted by that release would otherwise wait for a flush that never comes.
    m_tasks.setRunImmediately(true);
    m_tasks.discard();
    // Released from local tables: a resource destroyed here may call back into the manager, which
    // then finds it empty rather than half destroyed, and what such a call files goes in the next
    // round.
    while (!m_alive.empty() || !m_dead.empty() || !m_groups.empty() || !m_observers.empty() ||
           !m_instances.empty()) {
        auto alive = std::move(m_alive);
        auto dead = std::move(m_dead);
        auto groups = std::move(m_groups);
        auto observers = std::move(m_observers);
        auto instances = std::move(m_instances);
        // A moved-from container is valid but not guaranteed to be empty, and both the loop
        // condition and any callback rely on emptiness. The locals die in reverse order at the end
        // of the round, so the strong references in alive go last.
        m_alive.clear();
        m_dead.clear();
        m_groups.clear();
        m_observers.clear();
        m_instances.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Loaders

void Resources::registerLoader(LoaderList& list, ResourceLoader* loader, std::int32_t priority,
                               const std::string* extension) {
    // A list holds one entry per loader. Registering it again updates the priority and adds the
    // extension instead of making the loader run twice.
    auto entry =
        std::find_if(list.begin(), list.end(), [loader](const LoaderEntry& e) { return e.loader == loader; });
    if (entry == list.end()) {
        list.push_back({loader, priority, {}});
        entry = std::prev(list.end());
    }
    entry->priority = priority;
    if (extension != nullptr && std::find(entry->extensions.begin(), entry->extensions.end(), *extension) ==
                                    entry->extensions.end()) {
        entry->extensions.push_back(*extension);
    }
    // Lower priorities are tried first, and the stable sort keeps equal ones in the order they
    // stood: 10, 0, 10 becomes 0 followed by the two tens in their old order.
    std::stable_sort(list.begin(), list.end(),
                     [](const LoaderEntry& a, const LoaderEntry& b) { return a.priority < b.priority; });
}

namespace {

// The class and its bases below engine::Resource; empty for engine::Resource itself and for a class
// that is no resource at all.
std::vector<const casting::class_info*> loaderClasses(const casting::class_info& resourceClass,
                                                      const char* operation) {
    std::vector<const casting::class_info*> chain;
    const casting::class_info* resourceRecord = &Resource::staticClassInfo();
    for (const casting::class_info* c = &resourceClass; c != nullptr; c = c->m_base) {
        if (c == resourceRecord) {
            return chain;
        }
        // Each class on the way up gets the loader, so a request for a base class finds it by a
        // plain lookup. For C derived from B derived from Resource the chain is C, B.
        chain.push_back(c);
    }
    // Reached only when the bases ran out without meeting engine::Resource; the empty list then
    // makes the registration do nothing.
    dbg::print("Resources::%s - WARNING - '%s' is not a resource class", operation,
               className(&resourceClass));
    return {};
}

}  // namespace

void Resources::addLoader(const std::string& extension, const casting::class_info& resourceClass,
                          ResourceLoader* loader, std::int32_t priority) {
    if (loader == nullptr) {
        dbg::print("Resources::addLoader - WARNING - no loader given for extension '%s'", extension.c_str());
        return;
    }
    for (const casting::class_info* c : loaderClasses(resourceClass, "addLoader")) {
        auto& byName = m_loaders_by_extension.try_emplace(c, kTableSizeHint).first->second;
        // This list serves requests whose extension is known, and the type passed to create.
        registerLoader(byName[extension], loader, priority, &extension);
        // This list serves URIs without an extension and gathers all of a loader's extensions in
        // one entry with one priority. Adding a loader for "a" at 0 and then for "b" at 5 leaves
        // it at 5 here, while its entry under "a" above stays at 0.
        registerLoader(m_loaders_by_class[c], loader, priority, &extension);
    }
}

void Resources::addBuiltinLoader(const std::string& name, const casting::class_info& resourceClass,
                                 ResourceLoader* loader, std::int32_t priority) {
    if (loader == nullptr) {
        dbg::print("Resources::addBuiltinLoader - WARNING - no loader given for '%s'", name.c_str());
        return;
    }
    for (const casting::class_info* c : loaderClasses(resourceClass, "addBuiltinLoader")) {
        auto& byName = m_builtin_loaders.try_emplace(c, kTableSizeHint).first->second;
        // No extension is recorded and the class table is left alone, so a builtin loader is
        // reached only through its name.
        registerLoader(byName[name], loader, priority, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Requests

std::shared_ptr<Resource> Resources::get(const URI& uri, const LoadOptions* options, ResourceLoader* loader,
                                         LoadFlags flags, const casting::class_info& wanted) {
    // A loader given by the caller skips the search of the tables, so it runs even when the URI is
    // already loaded; it can still reuse what is there through m_fetch.
    if (loader != nullptr) {
        return load(loader->load(*this, m_fetch, uri, uri, optionsOrDefault(options), wanted), wanted, flags);
    }
    if (std::shared_ptr<Resource> found = findLoaded(uri, wanted)) {
        // A null resource marks a load that failed earlier. The request ends here without running
        // the loaders again for as long as that entry is filed.
        if (isNullResource(*found)) {
            return nullptr;
        }
        return handOut(instantiate(found));
    }
    if (uri.scheme() == kBuiltinScheme) {
        // The lookup is by the exact class record; derived classes are covered because
        // registration filed their loaders under the bases too.
        const auto byClass = m_builtin_loaders.find(&wanted);
        if (byClass == m_builtin_loaders.end()) {
            return nullptr;
        }
        const auto entries = byClass->second.find(uri.path());
        if (entries == byClass->second.end()) {
            return nullptr;
        }
        return loadWithLoaders(entries->second, uri, uri.path(), options, wanted, flags);
    }
    const std::string extension = uri.getExtension();
    if (!extension.empty()) {
        const auto byClass = m_loaders_by_extension.find(&wanted);
        if (byClass == m_loaders_by_extension.end()) {
            return nullptr;
        }
        const auto entries = byClass->second.find(extension);
        // An extension nobody registered for this class ends the request; the loaders of the class
        // are not tried in its place.
        if (entries == byClass->second.end()) {
            return nullptr;
        }
        return loadWithLoaders(entries->second, uri, extension, options, wanted, flags);
    }
    // Without an extension every loader of the class is a candidate, and the empty name passed
    // below makes loadWithLoaders try their extensions.
    const auto entries = m_loaders_by_class.find(&wanted);
    if (entries == m_loaders_by_class.end()) {
        return nullptr;
    }
    return loadWithLoaders(entries->second, uri, std::string(), options, wanted, flags);
}

std::shared_ptr<Resource> Resources::loadWithLoaders(const LoaderList& registered, const URI& uri,
                                                     const std::string& name, const LoadOptions* options,
                                                     const casting::class_info& wanted, LoadFlags flags) {
    // A copy: a loader may register further loaders while it runs, which would move the list.
    const LoaderList entries = registered;  // NOLINT(performance-unnecessary-copy-initialization)
    const LoadOptions& chosen = optionsOrDefault(options);
    for (const LoaderEntry& entry : entries) {
        // A name means the URI is complete, so each loader gets one attempt with the same URI as
        // request and file.
        if (!name.empty()) {
            LoadResult result = entry.loader->load(*this, m_fetch, uri, uri, chosen, wanted);
            // The first resource ends the search, and a null resource counts as one: load files it
            // and returns null, and later loaders are not asked.
            if (result.resource) {
                return load(result, wanted, flags);
            }
            continue;
        }
        for (const std::string& extension : entry.extensions) {
            // With extensions "a" and "b", the path "x/y" is tried as "x/y.a" and then "x/y.b".
            // The loader still receives the original URI as the requested one.
            const URI file(uri.scheme(), uri.path() + "." + extension);
            LoadResult result = entry.loader->load(*this, m_fetch, uri, file, chosen, wanted);
            if (result.resource) {
                return load(result, wanted, flags);
            }
        }
    }
    return nullptr;
}

std::shared_ptr<Resource> Resources::create(const std::string& type, void* data, const LoadOptions* options,
                                            ResourceLoader* loader, LoadFlags flags,
                                            const casting::class_info& wanted) {
    // The tables are not searched first: each call makes its resource from the caller's data,
    // unless the loader itself reuses one.
    const LoadOptions& chosen = optionsOrDefault(options);
    if (loader != nullptr) {
        return load(loader->create(*this, m_fetch, type, data, chosen, wanted), wanted, flags);
    }
    const auto byClass = m_loaders_by_extension.find(&wanted);
    if (byClass == m_loaders_by_extension.end()) {
        return nullptr;
    }
    const auto found = byClass->second.find(type);
    if (found == byClass->second.end()) {
        return nullptr;
    }
    // Copied for the same reason as in loadWithLoaders: a loader may register others during the
    // call.
    const LoaderList entries = found->second;
    for (const LoaderEntry& entry : entries) {
        LoadResult result = entry.loader->create(*this, m_fetch, type, data, chosen, wanted);
        if (result.resource) {
            return load(result, wanted, flags);
        }
    }
    return nullptr;
}

std::shared_ptr<Resource> Resources::findLoaded(const URI& uri, const casting::class_info& wanted) {
    if (const auto alive = m_alive.find(uri); alive != m_alive.end()) {
        for (const AliveEntry& entry : alive->second) {
            // One URI can hold entries of several classes, so the walk goes on until one is of the
            // wanted class or derived from it.
            if (entry.resourceClass->isA(wanted)) {
                return entry.resource;
            }
        }
    }
    const auto dead = m_dead.find(uri);
    if (dead == m_dead.end()) {
        return nullptr;
    }
    auto& entries = dead->second;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&wanted](const DeadEntry& e) { return e.resourceClass->isA(wanted); });
    if (entry == entries.end()) {
        return nullptr;
    }
    // Locked before the entry is erased, so a resource that is still alive cannot die between the
    // two steps. A failed lock gives null and the stale entry goes all the same.
    std::shared_ptr<Resource> resource = entry->resource.lock();
    const casting::class_info* resourceClass = entry->resourceClass;
    entries.erase(entry);
    if (resource) {
        dbg::print("Resources - promoting '%s' back to alive list", resource->getURI().getURI().c_str());
        (void)fileLoaded(uri, resource, resourceClass);
    }
    return resource;
}

std::shared_ptr<Resource> Resources::load(const LoadResult& result, const casting::class_info& wanted,
                                          LoadFlags /*flags*/) {
    if (!result.resource) {
        return nullptr;
    }
    // The loader decides how the result is tracked: a canonical URI files it with a strong
    // reference, keepAsInstance lists it weakly, and with neither the manager keeps no reference
    // of its own.
    if (result.canonicalUri) {
        // Filing also fails when this very resource is already filed under the URI. That is only
        // reported; the resource is still handed out below.
        if (!fileLoaded(*result.canonicalUri, result.resource, result.resourceClass)) {
            dbg::print(
                "Resources::load - Could not add resource '%s' for canonical URI '%s' with class type '%s'",
                result.resource->getURI().getURI().c_str(), result.canonicalUri->getURI().c_str(),
                className(&wanted));
        }
    } else if (result.keepAsInstance) {
        addInstance(result.resource);
    }
    // A failed load is filed so that it is not tried again, but a failure is never handed out as a
    // resource.
    if (isNullResource(*result.resource)) {
        return nullptr;
    }
    InstanceResult instance = instantiate(result.resource);
    // handOut compares with the source, so a loader that returns the shared resource itself does
    // not get it listed as an instance.
    instance.source = result.resource;
    return handOut(std::move(instance));
}

InstanceResult Resources::instantiate(const std::shared_ptr<Resource>& resource) {
    ResourceLoader* loader = resource->getLoader();
    if (loader == nullptr) {
        // Nobody can make an instance without a loader, so the shared resource itself is handed
        // out and nothing is registered.
        return {resource, false, false, nullptr};
    }
    return loader->instantiate(*this, m_fetch, resource);
}

std::shared_ptr<Resource> Resources::handOut(InstanceResult result) {
    if (result.resource && result.resource != result.source && result.registerInstance) {
        addInstance(result.resource);
    }
    // A member of a parameter is not moved implicitly on return; the explicit move saves a
    // reference count round trip.
    return std::move(result.resource);
}

bool Resources::fileLoaded(const URI& uri, const std::shared_ptr<Resource>& resource,
                           const casting::class_info* resourceClass) {
    if (!resource) {
        return false;
    }
    // The filed class is the one searches compare with, and it may differ from the object's own. A
    // null resource filed under the class that was asked for is thereby found by the next request
    // for that class.
    const casting::class_info* filedClass = resourceClass != nullptr ? resourceClass : &resource->classInfo();
    // This creates the list when the URI is new, and unloading leaves empty lists behind, so a URI
    // being present does not mean that something is loaded.
    auto& entries = m_alive[uri];
    if (isNullResource(*resource)) {
        // One failure per class is enough under a URI, even if the null resources are different
        // objects.
        const bool filed = std::any_of(entries.begin(), entries.end(), [filedClass](const AliveEntry& e) {
            return e.resourceClass == filedClass && isNullResource(*e.resource);
        });
        if (filed) {
            return false;
        }
    } else if (std::any_of(entries.begin(), entries.end(),
                           [&resource](const AliveEntry& e) { return e.resource == resource; })) {
        return false;
    }
    // Filed before anyone is told, so an observer that asks for the URI finds the resource.
    entries.push_back({resource, filedClass});
    notifyAdded(resource);
    return true;
}

void Resources::notifyAdded(const std::shared_ptr<Resource>& resource) {
    // The scheme tested is that of the resource's own URI, which can differ from the one it was
    // filed under.
    if (resource->classInfo().m_id == NullResource::staticClassInfo().m_id ||
        resource->getURI().scheme() == kBuiltinScheme) {
        return;
    }
    // Copies: a group or observer may register others while it is told.
    const auto groups = m_groups;
    // The newest group goes first and the first match takes the resource. With A and then B
    // registered and both matching, only B lists it.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        if ((*group)->matches(resource->getURI())) {
            (*group)->addResource(resource);
            break;
        }
    }
    const auto observers = m_observers;
    for (const auto& observer : observers) {
        observer->onResourceAdded(resource);
    }
}

void Resources::addInstance(const std::shared_ptr<Resource>& resource) {
    if (!resource) {
        return;
    }
    // Held weakly, so the caller decides how long the instance lives. Observers hear of it, but
    // groups do not: they collect only filed resources.
    m_instances.emplace_back(resource);
    const auto observers = m_observers;
    for (const auto& observer : observers) {
        observer->onResourceAdded(resource);
    }
}

// ---------------------------------------------------------------------------------------------
// Unloading

void Resources::addDeadEntry(const URI& uri, const std::shared_ptr<Resource>& resource,
                             const casting::class_info* resourceClass) {
    auto& entries = m_dead[uri];
    // An expired entry locks to null and so never equals the live resource being added.
    const bool known = std::any_of(entries.begin(), entries.end(),
                                   [&resource](const DeadEntry& e) { return e.resource.lock() == resource; });
    if (!known) {
        entries.push_back({resource, resourceClass});
    }
}

// The entries are taken out of the table before any is let go: a resource destroyed here may call
// back into the manager.
void Resources::unloadEntries(const URI& uri, long threshold, bool force) {
    const auto found = m_alive.find(uri);
    if (found == m_alive.end() || found->second.empty()) {
        return;
    }
    std::vector<AliveEntry> entries;
    // Leaves an empty list under the URI, so whatever a callback files there is kept apart from
    // the entries being released.
    entries.swap(found->second);
    for (AliveEntry& entry : entries) {
        const std::string text = entry.resource->getURI().getURI();
        const char* name = className(&entry.resource->classInfo());
        // The threshold is the number of references that do not count as outside use: the table's
        // own, plus one where the caller holds the resource. Being filed under a second URI counts
        // as use. With force no dead entry is made, so a resource still held elsewhere lives on
        // but is no longer found through this URI.
        if (!force && entry.resource.use_count() > threshold) {
            addDeadEntry(uri, entry.resource, entry.resourceClass);
            dbg::print(
                "Resources:unload - '%s' (%s) will be deleted once all external references are deleted",
                text.c_str(), name);
        } else {
            dbg::print("Resources:unload - Deleted '%s' (%s)", text.c_str(), name);
        }
        entry.resource.reset();
    }
}

void Resources::unload(const URI& uri, bool force) {
    // The only reference allowed for is the table's: at a count of 2 somebody else holds the
    // resource and it goes to the dead list.
    unloadEntries(uri, 1, force);
}

void Resources::unloadResource(const Resource* resource, bool force) {
    if (resource == nullptr) {
        return;
    }
    // Copied: the resource's URI must outlive the resource, which this may destroy.
    const URI uri = resource->getURI();
    // Allows for one reference besides the table's, such as the caller's own. The search is by
    // URI, so everything filed under it is unloaded, not just this object.
    unloadEntries(uri, 2, force);
}

void Resources::unload(const std::shared_ptr<ResourceGroup>& group) {
    if (!group) {
        return;
    }
    // A copy, because a resource destroyed in the loop may cause another to be filed and added to
    // this group.
    const auto members = group->getMembers();
    for (const auto& member : members) {
        if (const std::shared_ptr<Resource> resource = member.lock()) {
            const URI uri = resource->getURI();
            // The two references are the table's and the one locked just above; the latter is let
            // go at the end of the block.
            unloadEntries(uri, 2, false);
        }
    }
}

void Resources::unload(const std::string& scheme, const std::string& pathRegex) {
    const char* error = nullptr;
    const regex::CompiledRegexPtr expression = regex::compile(pathRegex.c_str(), &error);
    if (!expression) {
        dbg::print("Resources::unload - error compiling regex: '%s'", error != nullptr ? error : "");
        // A pattern that does not compile unloads nothing.
        return;
    }
    std::vector<std::shared_ptr<Resource>> released;
    for (auto& [uri, entries] : m_alive) {
        if (entries.empty() || uri.scheme() != scheme) {
            continue;
        }
        // A path the pattern could not decide on keeps its resources: unloading is never a guess.
        const regex::Result result = matchesWhole(*expression, uri.path());
        if (result.gaveUp()) {
            dbg::print("Resources::unload - WARNING - '%.80s' kept: the pattern could not decide on it",
                       uri.getURI().c_str());
        }
        if (!result.matched()) {
            continue;
        }
        for (AliveEntry& entry : entries) {
            // Any reference besides the table's earns a dead entry, including one from a resource
            // released in this same call. Such an entry may already be expired once the released
            // list is cleared, and it then stays until a lookup or unloadUnreferencedResources
            // removes it.
            if (entry.resource.use_count() >= 2) {
                addDeadEntry(uri, entry.resource, entry.resourceClass);
            }
            // Moving the reference out keeps the resource alive, so no destructor can change
            // m_alive during the walk.
            released.push_back(std::move(entry.resource));
        }
        entries.clear();
    }
    // Let go only once the walk over the table is over.
    released.clear();
}

void Resources::unloadAll() {
    // No dead entries are made and the old ones are dropped too: a resource still held elsewhere
    // is forgotten, and the next request for its URI loads it anew. The locals let go at the end,
    // when both tables are already empty.
    auto alive = std::move(m_alive);
    auto dead = std::move(m_dead);
    m_alive.clear();
    m_dead.clear();
}

void Resources::unloadUnreferencedResources() {
    struct Candidate {
        URI uri;
        // Weak, so that being a candidate does not add to the use count tested below.
        std::weak_ptr<Resource> resource;
        const casting::class_info* resourceClass;
        std::int32_t id;
    };
    std::vector<Candidate> candidates;
    for (const auto& [uri, entries] : m_alive) {
        for (const AliveEntry& entry : entries) {
            // Builtin resources stay loaded, and null resources stay so that failed loads are not
            // repeated.
            if (entry.resource->getURI().scheme() != kBuiltinScheme && !isNullResource(*entry.resource)) {
                candidates.push_back({uri, entry.resource, entry.resourceClass, entry.resource->getId()});
            }
        }
    }
    // The most recently made first: dependants are normally made after what they use, so removing
    // them first lets their dependencies go in this same pass.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.id > b.id; });
    for (const Candidate& candidate : candidates) {
        std::shared_ptr<Resource> resource = candidate.resource.lock();
        if (!resource) {
            continue;
        }
        // Looked up afresh for each candidate, since destroying the previous one may have changed
        // the table.
        const auto found = m_alive.find(candidate.uri);
        if (found == m_alive.end()) {
            continue;
        }
        auto& entries = found->second;
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const AliveEntry& e) {
            return e.resource == resource && e.resourceClass == candidate.resourceClass;
        });
        // The table's reference and the one held here.
        if (entry == entries.end() || resource.use_count() > 2) {
            continue;
        }
        // Taken out before the erase, so the resource dies at the end of the iteration, when the
        // list and its iterators are no longer in use.
        const std::shared_ptr<Resource> released = std::move(entry->resource);
        entries.erase(entry);
        resource.reset();
    }
    for (auto& [uri, entries] : m_dead) {
        // Only entries whose resource has died are dropped; the others can still be brought back
        // by findLoaded.
        std::erase_if(entries, [](const DeadEntry& e) { return e.resource.expired(); });
    }
}

// ---------------------------------------------------------------------------------------------
// Groups, observers, statistics

void Resources::addResourceGroup(std::shared_ptr<ResourceGroup> group) {
    if (group) {
        m_groups.push_back(std::move(group));
    }
}

void Resources::removeResourceGroup(const std::shared_ptr<ResourceGroup>& group) {
    eraseFirst(m_groups, group);
}

void Resources::addObserver(std::shared_ptr<ResourceObserver> observer) {
    if (observer) {
        m_observers.push_back(std::move(observer));
    }
}

void Resources::removeObserver(const std::shared_ptr<ResourceObserver>& observer) {
    eraseFirst(m_observers, observer);
}

std::int32_t Resources::getTotalMemoryUsage() const {
    // Summed in 64 bits and clamped at the end: three resources of 1000000000 bytes give
    // 3000000000, returned as 2147483647. A resource filed under two URIs is counted twice, and
    // instances are not counted.
    std::int64_t total = 0;
    for (const auto& [uri, entries] : m_alive) {
        for (const AliveEntry& entry : entries) {
            total += entry.resource->getMemoryUsage();
        }
    }
    for (const auto& [uri, entries] : m_dead) {
        for (const DeadEntry& entry : entries) {
            if (const auto resource = entry.resource.lock()) {
                total += resource->getMemoryUsage();
            }
        }
    }
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(total, 0, std::numeric_limits<std::int32_t>::max()));
}

void Resources::pruneInstances() {
    // addInstance only appends, so the records of dead instances pile up until this is called.
    std::erase_if(m_instances, [](const std::weak_ptr<Resource>& instance) { return instance.expired(); });
}

std::size_t Resources::getAliveEntryCount() const {
    std::size_t count = 0;
    for (const auto& [uri, entries] : m_alive) {
        // Counts entries rather than URIs; the empty lists that unloading leaves add nothing.
        count += entries.size();
    }
    return count;
}

std::size_t Resources::getDeadEntryCount() const {
    std::size_t count = 0;
    for (const auto& [uri, entries] : m_dead) {
        // Includes entries whose resource has died but which have not been removed yet.
        count += entries.size();
    }
    return count;
}

std::unique_ptr<LoadOptions> Resources::createLoadOptions(ResourceParameterValue value) {
    auto options = std::make_unique<LoadOptions>();
    options->emplace_back(std::string(), std::move(value));
    return options;
}

void Resources::destroyLoadOptions(std::unique_ptr<LoadOptions> options) {
    // Taking the pointer by value already moves ownership here; a null pointer is harmless.
    options.reset();
}

// ---------------------------------------------------------------------------------------------
// Suspend and resume

std::vector<std::shared_ptr<Resource>> Resources::collectResources() const {
    std::vector<std::shared_ptr<Resource>> collected;
    std::unordered_set<const Resource*> seen;
    const auto collect = [&](std::shared_ptr<Resource> resource) {
        // Each resource is collected once, however many tables or dependants lead to it. The
        // addresses in seen stay valid because collected holds a strong reference to each. This
        // also ends the walk below when dependencies form a cycle.
        if (resource && !isNullResource(*resource) && seen.insert(resource.get()).second) {
            collected.push_back(std::move(resource));
        }
    };
    for (const auto& [uri, entries] : m_alive) {
        for (const AliveEntry& entry : entries) {
            collect(entry.resource);
        }
    }
    for (const auto& [uri, entries] : m_dead) {
        for (const DeadEntry& entry : entries) {
            collect(entry.resource.lock());
        }
    }
    for (const auto& instance : m_instances) {
        collect(instance.lock());
    }
    // Grows while it is walked: each collected resource adds its dependencies behind the end.
    for (std::size_t i = 0; i < collected.size(); ++i) {
        // A copy of the pointer, as collect may grow the vector and move its storage while this
        // resource is still being read.
        const std::shared_ptr<Resource> resource = collected[i];
        const std::size_t count = resource->getDependencyCount();
        for (std::size_t d = 0; d < count; ++d) {
            collect(resource->getDependency(d));
        }
    }
    return collected;
}

std::vector<std::shared_ptr<Resource>> Resources::topologicalOrder(
    const std::vector<std::shared_ptr<Resource>>& resources, const char* operation) {
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    // Vertex 0 is the root, with an edge to every resource; resource i is vertex i + 1, with an edge
    // to each of its dependencies.
    Graph graph(resources.size() + 1);
    std::unordered_map<const Resource*, std::size_t> vertexOf;
    vertexOf.reserve(resources.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
        vertexOf.emplace(resources[i].get(), i + 1);
        boost::add_edge(0, i + 1, graph);
    }
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const std::size_t count = resources[i]->getDependencyCount();
        for (std::size_t d = 0; d < count; ++d) {
            const auto dependency = vertexOf.find(resources[i]->getDependency(d).get());
            // Null dependencies and null resources have no vertex, since collectResources leaves
            // them out, and so get no edge.
            if (dependency != vertexOf.end()) {
                boost::add_edge(i + 1, dependency->second, graph);
            }
        }
    }
    std::vector<std::size_t> finished;
    finished.reserve(resources.size() + 1);
    try {
        // Boost writes the reverse topological order, dependencies first. If resource 0 uses
        // resource 1, the edges are 0 to 1, 0 to 2 and 1 to 2; the vertices come out as 2, 1, 0,
        // and the result is resource 1, then resource 0.
        boost::topological_sort(graph, std::back_inserter(finished));
    } catch (const boost::not_a_dag& error) {
        dbg::print("Resources::%s - WARNING - %s", operation, error.what());
        // The failed sort may have written part of an order, which has to go before the second
        // walk writes a full one. Two resources that use each other still come out once each.
        finished.clear();
        boost::depth_first_search(graph, boost::visitor(FinishOrder(finished)));
    }
    std::vector<std::shared_ptr<Resource>> ordered;
    ordered.reserve(resources.size());
    for (const std::size_t vertex : finished) {
        // The root stands for no resource, and the others shift back by one to their index.
        if (vertex != 0) {
            ordered.push_back(resources[vertex - 1]);
        }
    }
    return ordered;
}

void Resources::suspend() {
    std::vector<std::shared_ptr<Resource>> ordered = topologicalOrder(collectResources(), "suspend");
    // The order comes with dependencies first, while suspension needs the users first.
    std::reverse(ordered.begin(), ordered.end());
    for (const auto& resource : ordered) {
        // Set before the loader is called, so its suspend already sees the resource marked. The
        // ordered list keeps each resource alive throughout, whatever the loaders release.
        resource->setSuspended(true);
        if (ResourceLoader* loader = resource->getLoader()) {
            loader->suspend(*this, m_fetch, resource);
        }
    }
}

void Resources::resume() {
    // Collected afresh, not remembered from suspend: a resource made in between gets a resume call
    // without an earlier suspend, and one that has died since is simply absent. The order is used
    // as it comes, so what a resource depends on is rebuilt before it.
    const std::vector<std::shared_ptr<Resource>> ordered = topologicalOrder(collectResources(), "resume");
    for (const auto& resource : ordered) {
        resource->setSuspended(false);
        if (ResourceLoader* loader = resource->getLoader()) {
            loader->resume(*this, m_fetch, resource);
        }
    }
}

}  // namespace engine
