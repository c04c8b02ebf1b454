/*
 * Lets the engine's frame drive the HTTP service's tick, starting from the add-on installation
 * event.
 */
#include "engine/result_pumps/ResultPump.h"
#include "platform/http/HttpService.h"

namespace platform::services {
namespace {

void installHttpPump(void* /*userData*/, engine::Engine* engine) {
    if (engine != nullptr) {
        installResultPump<http::HttpService>(ServiceManager::instance(), *engine,
                                             http::HttpService::kServiceName);
    }
}

// Nothing calls the installer directly; constructing this object is what ties it to the event.
const evt::StaticSubscription<engine::Engine*> kHttpPump(&engine::Engine::onInstallAddons, &installHttpPump);

}  // namespace
}  // namespace platform::services
