#pragma once
// The owner of the platform layer: the running services by name, the objects that follow the
// application's lifecycle, the job executor services run their blocking work on, and the launch
// record.
//
// Start-up makes the information service first, then every service the configuration asks for (the
// JSON files of the bundle folder "serviceconfigs", read with the build target and the storefront as
// selectors), then calls `initialise` on all of them in name order. A name that is not in the manager
// means the service is not configured or could not be made; callers then do without the feature.
//
// Configuration file: {"services": [entry, ...]} (an object of entries is taken in its order), each
// entry {"id": name, "active": bool, "dependencies": [names], "params": {...}}; an inactive entry
// needs only "id" and "active". A file with a faulty entry contributes none of its entries; files that
// cannot be read or are not JSON are skipped. When two files configure the same id, the active entry
// read first counts. Entries are made in ascending id order, each after the dependencies it names; a
// dependency that closes a cycle is made after the entry that names it, and a service never waits for
// itself.
//
// Everything here runs on the main thread and takes no lock; only the job executor is shared with
// worker threads.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/core/ServiceRegistry.h"

namespace platform::application {
class ApplicationData;
class ApplicationLifecycleListener;
}  // namespace platform::application

namespace platform::information {
class InformationService;
}

namespace platform::thread {
class JobExecutor;
}

namespace platform::services {

// One active entry of the service configuration.
struct ServiceConfiguration {
    std::string id;
    std::vector<std::string> dependencies;
    // Into the loaded configuration document: valid only during the configuration run.
    const serialization::JsonObject* params = nullptr;
};

class ServiceManager {
public:
    using CreatedServices = std::map<std::string, std::unique_ptr<Service>>;

    // The process-wide manager, made on first use and destroyed at exit.
    [[nodiscard]] static ServiceManager& instance();

    // Starts the job executor's four workers and loads the launch record. The program uses instance();
    // tests and tools may make managers of their own.
    ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;
    // Deletes the services in name order while the job executor still runs, so that a service may post
    // or wait for jobs as it stops; then stops the executor (running jobs finish, queued ones never
    // run), then drops the launch record (unsaved).
    ~ServiceManager();

    // Makes and initialises the services; only the first call does anything. It prints again the
    // service factories the registry refused (ServiceRegistry).
    void startup();

    // Null when no service has the name.
    [[nodiscard]] Service* getService(const std::string& name) const;
    template <class T>
    [[nodiscard]] T* getService(const std::string& name) const {
        return dynamic_cast<T*>(getService(name));
    }
    [[nodiscard]] information::InformationService* getInformationService() const;
    [[nodiscard]] std::vector<std::string> getServiceNames() const;

    [[nodiscard]] thread::JobExecutor& getJobExecutor() const { return *m_job_executor; }

    // A listener may be added more than once and is then called once per addition; removing takes
    // away the first occurrence. Listeners added during an event are called from the next event on;
    // a listener removed during an event is not called after its removal.
    void addLifecycleListener(application::ApplicationLifecycleListener* listener);
    void removeLifecycleListener(application::ApplicationLifecycleListener* listener);

    // Lifecycle events from the application shell, forwarded to every listener in registration order
    // after the manager's own work.
    void onApplicationDidFinishLaunching();   // counts the launch and saves the record
    void onApplicationWillEnterForeground();  // measures the stay in the background
    void onApplicationDidEnterBackground();   // notes when the stay began
    void onApplicationDidBecomeActive();
    void onApplicationWillResignActive();
    void onRemoteNotificationRegistration(const std::string& deviceToken);
    void onLocalNotification(const std::map<std::string, std::string>& data);
    void onRemoteNotification(const std::map<std::string, std::string>& data);

    [[nodiscard]] int getLaunchCount() const;
    [[nodiscard]] std::uint64_t getTimeElapsedSinceLastLaunch() const;
    [[nodiscard]] std::uint64_t getTimeElapsedDuringLastBackground() const;
    [[nodiscard]] const application::ApplicationData& getApplicationData() const {
        return *m_application_data;
    }

    // Runs the configuration of the bundle folder `folderName` and returns the services it made.
    [[nodiscard]] static CreatedServices loadServiceConfigurations(const std::string& folderName,
                                                                   const std::vector<std::string>& selectors);

private:
    struct ConfigurationRun;
    struct ListenerEntry {
        application::ApplicationLifecycleListener* listener = nullptr;
        std::uint64_t serial = 0;
    };

    static void createConfiguredService(const std::string& id, ConfigurationRun& run);

    template <class Call>
    void forward(const Call& call);

    std::vector<ListenerEntry> m_listeners;
    std::uint64_t m_next_listener_serial = 1;
    std::map<std::string, std::unique_ptr<Service>> m_services;
    std::unique_ptr<thread::JobExecutor> m_job_executor;
    std::unique_ptr<application::ApplicationData> m_application_data;
};

}  // namespace platform::services
