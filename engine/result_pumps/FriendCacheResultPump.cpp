/*
 * Hooks the friend cache into the engine's pre-input callbacks when the engine announces that
 * add-ons are being installed.
 */
#include "engine/result_pumps/ResultPump.h"
#include "platform/social/FriendCache.h"

namespace platform::services {
namespace {

void installFriendCachePump(void* /*userData*/, engine::Engine* engine) {
    if (engine != nullptr) {
        // The callback keeps a bare pointer to the cache, which must therefore outlive it.
        installResultPump<social::FriendCache>(ServiceManager::instance(), *engine,
                                               social::FriendCache::kServiceName);
    }
}

const evt::StaticSubscription<engine::Engine*> kFriendCachePump(&engine::Engine::onInstallAddons,
                                                                &installFriendCachePump);

}  // namespace
}  // namespace platform::services
