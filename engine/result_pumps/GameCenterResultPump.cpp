/*
 * Gives the Game Center service its per-frame tick, added to an engine as that engine installs its
 * add-ons.
 */
#include "engine/result_pumps/ResultPump.h"
#include "platform/gamekit/GameCenterService.h"

namespace platform::services {
namespace {

void installGameCenterPump(void* /*userData*/, engine::Engine* engine) {
    // A null engine has no callback list to join, so the event then passes without effect.
    if (engine != nullptr) {
        installResultPump<gamekit::GameCenterService>(ServiceManager::instance(), *engine,
                                                      gamekit::GameCenterService::kServiceName);
    }
}

const evt::StaticSubscription<engine::Engine*> kGameCenterPump(&engine::Engine::onInstallAddons,
                                                               &installGameCenterPump);

}  // namespace
}  // namespace platform::services
