/*
 * Defines the two base destructors and an initialise that does nothing.
 */
#include "platform/services/Service.h"

namespace platform::services {

Service::~Service() = default;

void Service::initialise() {}

Facet::~Facet() = default;

}  // namespace platform::services
