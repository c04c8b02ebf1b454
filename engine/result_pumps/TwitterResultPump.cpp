/*
 * Subscribes to the engine's add-on event so that the Twitter service, when present, is ticked
 * every frame.
 */
#include "engine/result_pumps/ResultPump.h"
#include "platform/twitter/TwitterService.h"

namespace platform::services {
namespace {

void installTwitterPump(void* /*userData*/, engine::Engine* engine) {
    if (engine != nullptr) {
        // Type and name must denote the same service: the name finds it, the type decides whose
        // tick() runs.
        installResultPump<twitter::TwitterService>(ServiceManager::instance(), *engine,
                                                   twitter::TwitterService::kServiceName);
    }
}

const evt::StaticSubscription<engine::Engine*> kTwitterPump(&engine::Engine::onInstallAddons,
                                                            &installTwitterPump);

}  // namespace
}  // namespace platform::services
