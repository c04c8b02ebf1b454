#pragma once
// The base of every platform service, and of the capabilities services hand to one another.

namespace platform::services {

// Services are made by name from the service configuration and owned by the service manager, which
// deletes them through this base at exit.
class Service {
public:
    Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    virtual ~Service();

    // Called once on every service after all of them exist, in the order of their names.
    virtual void initialise();
};

// A capability one service publishes for others while the services are being made; held by shared
// pointer, so it lives as long as someone keeps it.
class Facet {
public:
    Facet() = default;
    Facet(const Facet&) = delete;
    Facet& operator=(const Facet&) = delete;
    virtual ~Facet();
};

}  // namespace platform::services
