/*
 * Defaults both virtual destructors; initialise does nothing unless a service overrides it.
 */
#include "platform/services/core/Service.h"

namespace platform::services {

Service::~Service() = default;

void Service::initialise() {}

Facet::~Facet() = default;

}  // namespace platform::services
