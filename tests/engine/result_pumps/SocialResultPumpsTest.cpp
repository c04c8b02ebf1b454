/*
 * Checks that five social services each get a pump in the PreInput list when addons are installed,
 * and that a friend refresh is delivered by running that list. The services are configured first,
 * then the process-wide manager is started, the clock replaced and the engine set up.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/result_pumps/ResultPump.h"
#include "engine/scene/Engine.h"
#include "platform/services/ServiceManager.h"
#include "platform/social/FriendCache.h"
#include "tests/support/ProgramFolders.h"

namespace {

using engine::Engine;
using platform::services::ServiceManager;
using platform::social::FriendCache;

std::uint32_t g_now = 0;
[[nodiscard]] std::uint32_t fakeClock() {
    return g_now;
}

// The friend cache, the networks, the tweets and the dialogs each get their pump, and the friend
// cache's results arrive in the engine's frame rather than never.
TEST(SocialResultPumpsTest, EachSocialServiceIsPumpedAndTheFriendCachesResultsArriveInTheFrame) {
    const kr::test::ProgramFolders folders;
    std::string entries;
    for (const char* id : {"friend_cache", "facebook", "gamecenter", "twitter", "platform_ui"}) {
        // The separator is left out before the first entry, since a leading comma would make the
        // JSON invalid.
        entries += std::string(entries.empty() ? "" : ", ") + R"({"id": ")" + id +
                   R"(", "active": true, "dependencies": [], "params": {}})";
    }
    folders.dir().write("bundle/serviceconfigs/services.json", R"({"services": [)" + entries + "]}");
    ServiceManager::instance().startup();
    auto* const cache = ServiceManager::instance().getService<FriendCache>(FriendCache::kServiceName);
    ASSERT_NE(cache, nullptr);
    cache->getTimeGate().setClock(&fakeClock);

    Engine engine;
    Engine::onInstallAddons().fire(&engine);
    // Five configured ids, five pumps.
    EXPECT_EQ(engine.frameCallbacks(Engine::PreInput).size(), 5u);

    std::vector<std::string> delivered;
    const unsigned id = cache->refreshFriends([&](unsigned request, const FriendCache::Result& result) {
        delivered.push_back(std::to_string(request) + ":" + std::to_string(result.first));
    });
    // The request alone must not call back; delivery waits for the frame below.
    EXPECT_TRUE(delivered.empty());
    g_now = 1000000;
    engine.runFrameCallbacks(Engine::PreInput, 0.016F);
    // Each delivery is noted as request id and first result member, so request 7 would read "7:0".
    EXPECT_EQ(delivered, std::vector<std::string>{std::to_string(id) + ":0"});
}

}  // namespace
