/*
 * Connects the in-app purchase service to the engine's frame when add-ons are installed.
 */
#include "engine/result_pumps/ResultPump.h"
#include "platform/iap/InAppPurchaseService.h"

namespace platform::services {
namespace {

// The user data stays unused because the service is found through the process-wide manager.
void installIAPPump(void* /*userData*/, engine::Engine* engine) {
    if (engine != nullptr) {
        installResultPump<iap::InAppPurchaseService>(ServiceManager::instance(), *engine,
                                                     iap::InAppPurchaseService::kServiceName);
    }
}

const evt::StaticSubscription<engine::Engine*> kIAPPump(&engine::Engine::onInstallAddons, &installIAPPump);

}  // namespace
}  // namespace platform::services
