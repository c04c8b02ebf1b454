/*
 * Puts the platform UI service's tick among the callbacks an engine runs before input, at add-on
 * installation.
 */
#include "engine/result_pumps/ResultPump.h"
#include "platform/ui/PlatformUIService.h"

namespace platform::services {
namespace {

void installPlatformUIPump(void* /*userData*/, engine::Engine* engine) {
    if (engine != nullptr) {
        // The frame time is not passed on: tick() takes no argument, so the service must pace
        // itself.
        installResultPump<ui::PlatformUIService>(ServiceManager::instance(), *engine,
                                                 ui::PlatformUIService::kServiceName);
    }
}

const evt::StaticSubscription<engine::Engine*> kPlatformUIPump(&engine::Engine::onInstallAddons,
                                                               &installPlatformUIPump);

}  // namespace
}  // namespace platform::services
