/*
 * Owns the platform's services and passes application events on to listeners. Startup creates the
 * information service, takes selector strings from it, reads the JSON files of the configuration
 * folder and lets registered factories build the active entries, dependencies first where cycles
 * allow; only then is each service initialised. The state of that construction lives in a
 * ConfigurationRun and is dropped afterwards. Events are recorded in the application data where it
 * tracks them, then forwarded to the registered listeners.
 */
#include "platform/services/ServiceManager.h"

#include <algorithm>
#include <exception>
#include <set>

#include "engine/core/dbg/Print.h"
#include "platform/application/ApplicationData.h"
#include "platform/application/ApplicationLifecycleListener.h"
#include "platform/filesystem/FileSystemiOS.h"
#include "platform/information/InformationServiceiOS.h"
#include "platform/serialization/JsonObject.h"
#include "platform/thread/JobExecutor.h"

namespace platform::services {

namespace {

namespace fsys = platform::filesystem;
using serialization::JsonObject;

constexpr int kWorkerThreads = 4;

// The active entries of one configuration document; false when an entry is faulty, which rejects the
// whole document.
[[nodiscard]] bool collectEntries(const JsonObject& root, std::vector<ServiceConfiguration>& out) {
    const JsonObject* services = root.getChild("services");
    // A document without services is valid and adds nothing.
    if (services == nullptr) {
        return true;
    }
    for (const auto& item : services->getChildren()) {
        ServiceConfiguration entry;
        bool active = false;
        // Both members are required even for entries that are switched off, since a missing one
        // rejects the document.
        if (!item->getString("id", entry.id) || !item->getBool("active", active)) {
            return false;
        }
        // Skipped before the checks below, so an inactive entry may lack dependencies or params.
        if (!active) {
            continue;
        }
        const JsonObject* dependencies = item->getChild("dependencies");
        const JsonObject* params = item->getChild("params");
        if (dependencies == nullptr || !dependencies->isArray() || params == nullptr || !params->isObject()) {
            return false;
        }
        for (const auto& dependency : dependencies->getChildren()) {
            std::string name;
            if (!dependency->isValue() || !dependency->asString(name)) {
                return false;
            }
            entry.dependencies.push_back(std::move(name));
        }
        // Borrowed from the document's tree, so the document must stay loaded until the factories
        // have run.
        entry.params = params;
        out.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

// What one run of loadServiceConfigurations shares with the walks it starts, so that what one walk
// creates or gives up on is known to the next.
struct ServiceManager::ConfigurationRun {
    // Keyed by id. Nothing is added once the walks begin, and map nodes stay put, so frames may
    // point at the entries.
    std::map<std::string, ServiceConfiguration> entries;
    CreatedServices created;
    // The same services as in created, as plain pointers for the factories to look up their
    // dependencies.
    ServiceMap createdView;
    FacetMap facets;
    // The ids on the current chain; meeting one of them again as a dependency means a cycle.
    std::set<std::string> inProgress;
    // Ids whose factory gave nothing, and dependencies that no entry defines. Neither is tried
    // again.
    std::set<std::string> failed;
    // Entries without a factory whose whole visit met no cycle: visiting them again changes nothing.
    std::set<std::string> settled;
    // Steps into dependencies left. Cycles can make the walk revisit entries; a tangle of them could
    // make it revisit them without end in sight, so past this bound dependencies are no longer waited
    // for.
    std::size_t budget = 0;
    bool budgetReported = false;
};

ServiceManager& ServiceManager::instance() {
    static ServiceManager manager;
    return manager;
}

ServiceManager::ServiceManager()
    : m_job_executor(std::make_unique<thread::JobExecutorImpl>(kWorkerThreads)),
      m_application_data(std::make_unique<application::ApplicationData>()) {}

// Services go first: one that stops its work posts to the executor or waits for its jobs, and both
// need the workers. The executor then lets the jobs that run finish.
ServiceManager::~ServiceManager() {
    // Each pointer is reset while its entry stays in the map, so a destructor that calls
    // getService gets null for a service already gone, and the map does not change during the
    // loop.
    for (auto& entry : m_services) {
        entry.second.reset();
    }
    m_services.clear();
    m_job_executor.reset();
    // Kept until last because the information service was created with a reference to it.
    m_application_data.reset();
}

void ServiceManager::startup() {
    const std::string& informationName = information::InformationService::serviceName();
    // The information service is added by the first call and stays, so it marks that startup has
    // run.
    if (m_services.count(informationName) != 0) {
        return;
    }
    ServiceRegistry::instance().reportRefusals();
    std::unique_ptr<information::InformationService> information =
        information::InformationServiceiOS::create(*m_application_data);
    // The target comes before the storefront; a setting without a value adds no selector.
    std::vector<std::string> selectors;
    for (const char* key : {"application.target", "application.storefront"}) {
        if (const auto value = information->getValue<std::string>(key)) {
            selectors.push_back(*value);
        }
    }
    // The move empties the local pointer, so the settings had to be read above. Being in the map
    // already, the service can be looked up while the factories run.
    m_services.emplace(informationName, std::move(information));

    CreatedServices created = loadServiceConfigurations("serviceconfigs", selectors);
    for (auto& entry : created) {
        // emplace does not replace, so a configured service cannot take over the information
        // service's name.
        m_services.emplace(entry.first, std::move(entry.second));
    }
    // A separate pass, so that initialise can look up any other service, though that one may not
    // be initialised yet.
    for (const auto& entry : m_services) {
        entry.second->initialise();
    }
}

// The manager keeps ownership; an unknown name gives null.
Service* ServiceManager::getService(const std::string& name) const {
    const auto found = m_services.find(name);
    return found == m_services.end() ? nullptr : found->second.get();
}

information::InformationService* ServiceManager::getInformationService() const {
    return getService<information::InformationService>(information::InformationService::serviceName());
}

std::vector<std::string> ServiceManager::getServiceNames() const {
    std::vector<std::string> names;
    names.reserve(m_services.size());
    for (const auto& entry : m_services) {
        names.push_back(entry.first);
    }
    return names;
}

// Configuration run.

ServiceManager::CreatedServices ServiceManager::loadServiceConfigurations(
    const std::string& folderName, const std::vector<std::string>& selectors) {
    const fsys::FileSystemiOS fs;
    const std::string folder = fsys::joinPath(fs, fs.getResourcePath(), folderName);
    std::unique_ptr<fsys::DirectoryHandle> directory;
    if (fs.openDirectory(folder, directory) != fsys::ResultOk) {
        // Without a readable folder there are simply no configured services, and startup carries
        // on.
        return {};
    }
    std::set<fsys::DirectoryEntry> listing;
    if (fs.readDirectory(directory.get(), listing) != fsys::ResultOk) {
        fs.closeDirectory(directory);
        return {};
    }

    ConfigurationRun run;
    std::vector<unsigned> documents;
    for (const fsys::DirectoryEntry& file : listing) {
        if (file.kind != fsys::KindFile) {
            continue;
        }
        std::vector<std::uint8_t> bytes;
        // A file that cannot be read or parsed is skipped and does not affect the others.
        if (fs.readFile(fsys::joinPath(fs, folder, file.name), bytes) != fsys::ResultOk) {
            continue;
        }
        unsigned id = 0;
        serialization::loadJsonDocument(std::string(bytes.begin(), bytes.end()), selectors, id);
        if (id == 0) {
            continue;
        }
        // Noted before the entries are checked, so a rejected document is released as well.
        documents.push_back(id);
        // Entries gather here first, so a document found faulty halfway leaves nothing behind in
        // the run.
        std::vector<ServiceConfiguration> collected;
        const JsonObject* root = serialization::getJsonDocument(id);
        if (root != nullptr && collectEntries(*root, collected)) {
            for (ServiceConfiguration& entry : collected) {
                // The first entry with an id wins, within a file and across files in listing
                // order; later ones are ignored.
                run.entries.try_emplace(entry.id, std::move(entry));
            }
        }
    }

    std::size_t edges = 0;
    for (const auto& entry : run.entries) {
        edges += entry.second.dependencies.size();
    }
    // Grows with the size of the graph: 3 entries with 2 dependencies in total allow 64 * 5 + 1024
    // = 1344 steps.
    run.budget = 64 * (run.entries.size() + edges) + 1024;
    // Each entry gets a walk of its own, in id order. This is also what brings back entries that
    // an earlier walk left because of a cycle.
    for (const auto& entry : run.entries) {
        createConfiguredService(entry.first, run);
    }

    // The params nodes die with their documents.
    for (const unsigned id : documents) {
        // Done after the last factory call. A service that needs its params later must have copied
        // them.
        serialization::releaseJsonDocument(id);
    }
    fs.closeDirectory(directory);
    // A member of a local is not moved implicitly, and the map of owning pointers cannot be
    // copied.
    return std::move(run.created);
}

// Walks the dependencies depth first with an explicit stack, so a long chain of dependencies cannot
// exhaust the call stack.
void ServiceManager::createConfiguredService(const std::string& id, ConfigurationRun& run) {
    // One entry on the chain, with the index of its next dependency and whether an entry below it
    // was left unfinished because of a cycle.
    struct Frame {
        const ServiceConfiguration* entry = nullptr;
        std::size_t next = 0;
        bool unsettledBelow = false;
    };
    std::vector<Frame> chain;
    // Pushes an entry unless it is already dealt with or unknown, in which case the chain is
    // unchanged and the caller goes on. The push may move the frames, so a reference to a Frame
    // must not be used after it.
    const auto enter = [&](const std::string& name) {
        if (run.failed.count(name) != 0 || run.created.count(name) != 0 || run.settled.count(name) != 0) {
            return;
        }
        const auto found = run.entries.find(name);
        if (found == run.entries.end()) {
            return;
        }
        chain.push_back(Frame{&found->second});
        run.inProgress.insert(name);
    };
    // `settled`: visiting the entry again could change nothing.
    const auto leave = [&](bool settled) {
        // The id is read through the top frame, so this comes before the pop.
        run.inProgress.erase(chain.back().entry->id);
        chain.pop_back();
        if (!settled && !chain.empty()) {
            chain.back().unsettledBelow = true;
        }
    };

    enter(id);
    while (!chain.empty()) {
        Frame& frame = chain.back();
        const ServiceConfiguration& entry = *frame.entry;
        if (frame.next < entry.dependencies.size()) {
            // The index advances before enter can add a frame, so the walk resumes at the
            // following dependency.
            const std::string& dependency = entry.dependencies[frame.next++];
            // An entry that names itself is not treated as a cycle; the name is just passed over.
            if (dependency == entry.id) {
                continue;
            }
            if (run.inProgress.count(dependency) != 0) {
                // A cycle: this entry waits until its turn comes again, by then without the one in
                // progress.
                leave(false);
                continue;
            }
            if (run.entries.count(dependency) == 0) {
                // A missing dependency does not stop the entry: its factory still runs and does
                // not find that name among the created services.
                run.failed.insert(dependency);
                continue;
            }
            if (run.budget == 0) {
                if (!run.budgetReported) {
                    run.budgetReported = true;
                    dbg::print(
                        "ServiceManager::loadServiceConfigurations - WARNING - the service dependencies are "
                        "too tangled; the remaining services are made without waiting for them");
                }
                continue;
            }
            --run.budget;
            enter(dependency);
            continue;
        }

        // All dependencies have been visited by now, though some may have failed or been left out.
        const ServiceFactory* factory = ServiceRegistry::instance().findFactory(entry.id);
        if (factory == nullptr || !*factory) {
            // If something below was left because of a cycle, a later visit might still create it,
            // so the entry stays open.
            const bool settled = !frame.unsettledBelow;
            if (settled) {
                run.settled.insert(entry.id);
            }
            leave(settled);
            continue;
        }
        std::unique_ptr<Service> service;
        try {
            service = (*factory)(run.createdView, run.facets, entry.params);
        } catch (const std::exception& error) {
            // The service stays null after an exception, so it is treated below like a factory
            // that returned nothing.
            dbg::print("ServiceManager::createConfiguredService - WARNING - the factory of \"%s\" failed: %s",
                       entry.id.c_str(), error.what());
        }
        if (service == nullptr) {
            run.failed.insert(entry.id);
        } else {
            // The plain pointer is taken before the move; the object itself does not move, so it
            // stays valid.
            run.createdView[entry.id] = service.get();
            run.created[entry.id] = std::move(service);
        }
        leave(true);
    }
}

// Lifecycle.

void ServiceManager::addLifecycleListener(application::ApplicationLifecycleListener* listener) {
    if (listener != nullptr) {
        // The serial tells registrations apart. A listener added twice has two entries and is
        // called twice per event.
        m_listeners.push_back(ListenerEntry{listener, m_next_listener_serial++});
    }
}

void ServiceManager::removeLifecycleListener(application::ApplicationLifecycleListener* listener) {
    const auto found =
        std::find_if(m_listeners.begin(), m_listeners.end(),
                     [listener](const ListenerEntry& entry) { return entry.listener == listener; });
    if (found != m_listeners.end()) {
        // Removes the oldest matching registration only, so a listener added twice must be removed
        // twice.
        m_listeners.erase(found);
    }
}

// Calls the listeners registered when the event began; each is looked up again before its call, so
// one that a callback removed (and perhaps destroyed) is skipped.
template <class Call>
void ServiceManager::forward(const Call& call) {
    // Callbacks may add or remove listeners, which would upset a loop over the member itself. One
    // added during an event first hears the next event.
    const std::vector<ListenerEntry> listeners = m_listeners;
    for (const ListenerEntry& entry : listeners) {
        // Compared by serial and not by address: a listener removed and added again during the
        // event, or a new one at the same address, is not mistaken for the old registration.
        const bool present =
            std::any_of(m_listeners.begin(), m_listeners.end(),
                        [&](const ListenerEntry& current) { return current.serial == entry.serial; });
        if (present) {
            call(*entry.listener);
        }
    }
}

void ServiceManager::onApplicationDidFinishLaunching() {
    // Recorded before forwarding, so that a listener asking for the launch count or elapsed times
    // does so after this launch was noted. The foreground and background events keep the same
    // order.
    m_application_data->recordLaunch(application::ApplicationData::now());
    forward([](application::ApplicationLifecycleListener& listener) {
        listener.applicationDidFinishLaunching();
    });
}

void ServiceManager::onApplicationWillEnterForeground() {
    m_application_data->recordEnterForeground(application::ApplicationData::now());
    forward([](application::ApplicationLifecycleListener& listener) {
        listener.applicationWillEnterForeground();
    });
}

void ServiceManager::onApplicationDidEnterBackground() {
    m_application_data->recordEnterBackground(application::ApplicationData::now());
    forward([](application::ApplicationLifecycleListener& listener) {
        listener.applicationDidEnterBackground();
    });
}

void ServiceManager::onApplicationDidBecomeActive() {
    // Becoming active and resigning active are not recorded; they are only passed on.
    forward(
        [](application::ApplicationLifecycleListener& listener) { listener.applicationDidBecomeActive(); });
}

void ServiceManager::onApplicationWillResignActive() {
    forward(
        [](application::ApplicationLifecycleListener& listener) { listener.applicationWillResignActive(); });
}

void ServiceManager::onRemoteNotificationRegistration(const std::string& deviceToken) {
    // Capturing the token by reference is enough, since forward makes its calls before it returns.
    forward([&](application::ApplicationLifecycleListener& listener) {
        listener.applicationDidRegisterForRemoteNotifications(deviceToken);
    });
}

void ServiceManager::onLocalNotification(const std::map<std::string, std::string>& data) {
    forward([&](application::ApplicationLifecycleListener& listener) {
        listener.applicationDidReceiveLocalNotification(data);
    });
}

void ServiceManager::onRemoteNotification(const std::map<std::string, std::string>& data) {
    forward([&](application::ApplicationLifecycleListener& listener) {
        listener.applicationDidReceiveRemoteNotification(data);
    });
}

int ServiceManager::getLaunchCount() const {
    return m_application_data->getLaunchCount();
}

std::uint64_t ServiceManager::getTimeElapsedSinceLastLaunch() const {
    return m_application_data->getTimeElapsedSinceLastLaunch();
}

std::uint64_t ServiceManager::getTimeElapsedDuringLastBackground() const {
    return m_application_data->getTimeElapsedDuringLastBackground();
}

}  // namespace platform::services
