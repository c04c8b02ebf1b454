#pragma once
// The service "analytics": where the game's events go.

#include "platform/services/core/Service.h"

namespace platform::analytics {

class Event;

class AnalyticsService : public services::Service {
public:
    static constexpr const char* kServiceName = "analytics";

    // Main thread; reads the event's name and parameters during the call only.
    virtual void logEvent(const Event& event) = 0;
};

}  // namespace platform::analytics
