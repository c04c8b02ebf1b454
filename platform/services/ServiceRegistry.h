#pragma once
// The process-wide table of service factories by service name. Each service's unit registers its
// factory while the program is statically initialised, so the table is complete before main runs and
// only read afterwards; it has no lock.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/Service.h"

namespace platform::serialization {
class JsonObject;
}

namespace platform::services {

using ServiceMap = std::map<std::string, Service*>;
using FacetMap = std::map<std::string, std::shared_ptr<Facet>>;

// Makes one service for the configuration run.
//   services: what the run has made so far, by name (dependencies first whenever they can be); the
//             information service is not among them and is reached through the service manager.
//   facets:   shared by every factory of the run: a factory adds the facets its service publishes and
//             reads those of services made before it.
//   params:   the entry's "params" object, valid only during the call: copy what you keep.
// Returns the new service, or null when it cannot be made.
using ServiceFactory = std::function<std::unique_ptr<Service>(const ServiceMap& services, FacetMap& facets,
                                                              const serialization::JsonObject* params)>;

class ServiceRegistry {
public:
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    [[nodiscard]] static ServiceRegistry& instance();

    // A later registration under the same name replaces the earlier one.
    void registerFactory(const std::string& name, const ServiceFactory& factory);
    // Null when no factory has the name.
    [[nodiscard]] const ServiceFactory* findFactory(const std::string& name) const;
    [[nodiscard]] const std::map<std::string, ServiceFactory>& getFactories() const { return m_factories; }

private:
    ServiceRegistry() = default;

    std::map<std::string, ServiceFactory> m_factories;
};

void registerServiceFactory(const std::string& name, const ServiceFactory& factory);

// A service's unit registers its factory through a static object of this type:
//   const ServiceFactoryRegistration kRegistration(kServiceName, &createMyService);
struct ServiceFactoryRegistration {
    ServiceFactoryRegistration(const std::string& name, const ServiceFactory& factory) {
        registerServiceFactory(name, factory);
    }
};

// For each name in order, copies the facet of that name from `all` into `out`; names without a facet
// are skipped and an entry already in `out` stays.
void selectFacets(const FacetMap& all, const std::vector<std::string>& names, FacetMap& out);

}  // namespace platform::services
