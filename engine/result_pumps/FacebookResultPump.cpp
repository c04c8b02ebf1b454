/*
 * Has the Facebook service ticked before input in each frame, once an engine installs its add-ons.
 */
#include "engine/result_pumps/ResultPump.h"
#include "platform/facebook/FacebookService.h"

namespace platform::services {
namespace {

void installFacebookPump(void* /*userData*/, engine::Engine* engine) {
    if (engine != nullptr) {
        // The lookup happens only here, so a service registered later stays without a pump until
        // the event fires again.
        installResultPump<facebook::FacebookService>(ServiceManager::instance(), *engine,
                                                     facebook::FacebookService::kServiceName);
    }
}

const evt::StaticSubscription<engine::Engine*> kFacebookPump(&engine::Engine::onInstallAddons,
                                                             &installFacebookPump);

}  // namespace
}  // namespace platform::services
