#pragma once
// The process-wide table of service factories by service name. Each service's unit registers its
// factory while the program is statically initialised, so the table is complete before main runs and
// only read afterwards; it has no lock.
//
// A name belongs to the first factory registered under it. Which of two units' static initialisers
// runs first depends on the order in which they were linked, so a second factory under a taken name is
// refused rather than allowed to win by link order; the refusal is printed at once and again when the
// service manager starts, since nothing listens to the diagnostics during static initialisation.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/core/Service.h"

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

    // False, keeping the factory registered first, when the name is taken.
    bool registerFactory(const std::string& name, const ServiceFactory& factory);
    // Null when no factory has the name.
    [[nodiscard]] const ServiceFactory* findFactory(const std::string& name) const;
    [[nodiscard]] const std::map<std::string, ServiceFactory>& getFactories() const { return m_factories; }
    // The names under which a second factory was refused, once each, in the order of the refusals.
    [[nodiscard]] const std::vector<std::string>& getRefusedNames() const { return m_refused; }
    // Prints the refusal of every name in getRefusedNames.
    void reportRefusals() const;

private:
    ServiceRegistry() = default;

    std::map<std::string, ServiceFactory> m_factories;
    std::vector<std::string> m_refused;
};

bool registerServiceFactory(const std::string& name, const ServiceFactory& factory);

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
