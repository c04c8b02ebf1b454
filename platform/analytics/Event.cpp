/*
 * Fills an event's parameters and looks the analytics service up afresh at each send, so an event
 * can be built before that service exists.
 */
#include "platform/analytics/Event.h"

#include "platform/analytics/AnalyticsService.h"
#include "platform/services/ServiceManager.h"

namespace platform::analytics {

Event& Event::addParameter(const std::string& key, const std::string& value) {
    m_parameters.emplace(key, value);
    return *this;
}

void Event::send() const {
    auto* const service =
        services::ServiceManager::instance().getService<AnalyticsService>(AnalyticsService::kServiceName);
    if (service != nullptr) {
        service->logEvent(*this);
    }
}

}  // namespace platform::analytics
