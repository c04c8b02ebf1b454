#include "engine/result_pumps/ResultPump.h"
#include "platform/ads/LocalAdsService.h"

namespace platform::services {
namespace {

// The local network's clock moves with the frames, so its loads, shows and timers keep the game's
// time; the results follow in the same frame.
void installAdsPump(void* /*userData*/, engine::Engine* engine) {
    if (engine == nullptr) {
        return;
    }
    auto* const service =
        ServiceManager::instance().getService<ads::LocalAdsService>(ads::AdsService::kServiceName);
    if (service == nullptr) {
        installResultPump<ads::AdsService>(ServiceManager::instance(), *engine,
                                           ads::AdsService::kServiceName);
        return;
    }
    engine->addPreInputCallback(
        nullptr, [service](engine::Engine& /*engine*/, float frameTime) { service->step(frameTime); },
        kResultPumpPriority);
}

const evt::StaticSubscription<engine::Engine*> kAdsPump(&engine::Engine::onInstallAddons, &installAdsPump);

}  // namespace
}  // namespace platform::services
