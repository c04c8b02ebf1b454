/*
 * Maps each service name to the first factory registered under it. Static registrations arrive
 * through registerServiceFactory; a refused name is printed at once and kept, so that
 * reportRefusals can print it again later.
 */
#include "platform/services/core/ServiceRegistry.h"

#include <algorithm>

#include "engine/core/dbg/Print.h"

namespace platform::services {

ServiceRegistry& ServiceRegistry::instance() {
    // Built on the first call, so registration works before this unit's own statics are
    // initialised.
    static ServiceRegistry registry;
    return registry;
}

namespace {

void printRefusal(const std::string& name) {
    dbg::print(
        "ServiceRegistry::registerFactory - WARNING - a second factory for the service \"%s\" was refused; "
        "the one registered first makes it",
        name.c_str());
}

}  // namespace

bool ServiceRegistry::registerFactory(const std::string& name, const ServiceFactory& factory) {
    if (m_factories.try_emplace(name, factory).second) {
        return true;
    }
    // Three registrations of one name print two refusals but list the name once.
    if (std::find(m_refused.begin(), m_refused.end(), name) == m_refused.end()) {
        m_refused.push_back(name);
    }
    printRefusal(name);
    return false;
}

void ServiceRegistry::reportRefusals() const {
    for (const std::string& name : m_refused) {
        printRefusal(name);
    }
}

const ServiceFactory* ServiceRegistry::findFactory(const std::string& name) const {
    const auto found = m_factories.find(name);
    // The pointer stays valid as the table grows: map nodes do not move, and entries are never
    // replaced or erased.
    return found == m_factories.end() ? nullptr : &found->second;
}

bool registerServiceFactory(const std::string& name, const ServiceFactory& factory) {
    return ServiceRegistry::instance().registerFactory(name, factory);
}

void selectFacets(const FacetMap& all, const std::vector<std::string>& names, FacetMap& out) {
    for (const std::string& name : names) {
        const auto found = all.find(name);
        if (found != all.end()) {
            // Copies the shared pointer, so `out` keeps the facet alive too.
            out.emplace(name, found->second);
        }
    }
}

}  // namespace platform::services
