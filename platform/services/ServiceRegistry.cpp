/*
 * Keeps service factories in one map, filled through registerServiceFactory and read through
 * findFactory, and picks shared facets by name.
 */
#include "platform/services/ServiceRegistry.h"

namespace platform::services {

ServiceRegistry& ServiceRegistry::instance() {
    // Built on the first call, so static objects in other units can register whatever order the
    // units initialise in.
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::registerFactory(const std::string& name, const ServiceFactory& factory) {
    m_factories[name] = factory;
}

const ServiceFactory* ServiceRegistry::findFactory(const std::string& name) const {
    const auto found = m_factories.find(name);
    // Points into the map; registering the name again changes the factory behind this pointer.
    return found == m_factories.end() ? nullptr : &found->second;
}

void registerServiceFactory(const std::string& name, const ServiceFactory& factory) {
    ServiceRegistry::instance().registerFactory(name, factory);
}

void selectFacets(const FacetMap& all, const std::vector<std::string>& names, FacetMap& out) {
    for (const std::string& name : names) {
        const auto found = all.find(name);
        if (found != all.end()) {
            out.emplace(name, found->second);
        }
    }
}

}  // namespace platform::services
