#pragma once
// Result pumps connect asynchronous services to the engine's frame, so that their callbacks run on the
// main thread. Each pumped service has a unit of its own holding a static subscription to
// "Engine_onInstallAddons"; when an engine installs its add-ons, the pump looks its service up by name
// and, when it runs, adds one callback to the engine's frame list 0 (before input dispatch) that tries
// the service's 300 ms time gate once per frame. A service that is not configured gets no pump.
//
// The pumps all use one priority and the list is stable, so they run in the order they were added,
// which is the order of their subscriptions. Nothing removes an installed pump; firing the event again
// installs every pump once more, and both callbacks then share the service's gate.

#include <cstdint>
#include <string>

#include "engine/scene/Engine.h"
#include "platform/services/ServiceManager.h"

namespace platform::services {

constexpr std::int32_t kResultPumpPriority = 500;

template <class ServiceInterface>
void installResultPump(const ServiceManager& manager, engine::Engine& engine, const std::string& name) {
    ServiceInterface* const service = manager.getService<ServiceInterface>(name);
    if (service == nullptr) {
        return;
    }
    engine.addPreInputCallback(
        nullptr, [service](engine::Engine& /*engine*/, float /*frameTime*/) { service->tick(); },
        kResultPumpPriority);
}

}  // namespace platform::services
