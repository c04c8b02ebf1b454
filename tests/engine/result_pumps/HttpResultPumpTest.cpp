/*
 * Checks that finished HTTP results reach their callbacks from the engine's PreInput frame list.
 * Each test writes a services.json, starts a service manager on it and looks at which frame
 * callbacks the engine then holds. The first test goes through the process-wide manager and the
 * install event and then drives the pumps with a fake clock; the second hands a manager of its own
 * straight to installResultPump. The configuration has to be written before startup reads it, and
 * the clock replaced before the first frame runs.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/result_pumps/ResultPump.h"
#include "engine/scene/Engine.h"
#include "platform/http/HttpService.h"
#include "platform/services/ServiceManager.h"
#include "tests/support/ProgramFolders.h"

namespace {

using engine::Engine;
using platform::http::HttpService;
using platform::services::ServiceManager;

// Moved by hand in the test, so the gate's waiting time passes without any real waiting.
std::uint32_t g_now = 0;
[[nodiscard]] std::uint32_t fakeClock() {
    return g_now;
}

void configure(const kr::test::ProgramFolders& folders, bool active) {
    folders.dir().write("bundle/serviceconfigs/services.json",
                        std::string(R"({"services": [{"id": "http", "active": )") +
                            (active ? "true" : "false") + R"(, "dependencies": [], "params": {}}]})");
}

// The pointers aim at the callback entries themselves, so the list is taken again after another
// installation instead of being reused.
[[nodiscard]] std::vector<const Engine::EngineCallback*> pumpsOf(const Engine& engine) {
    std::vector<const Engine::EngineCallback*> pumps;
    for (const auto& callback : engine.frameCallbacks(Engine::PreInput)) {
        pumps.push_back(&callback);
    }
    return pumps;
}

// The pump subscribed in its unit finds the running service through the process-wide manager.
TEST(HttpResultPumpTest, InstalledAtTheAddonEventIntoListZeroAtPriority500) {
    const kr::test::ProgramFolders folders;
    configure(folders, true);
    ServiceManager::instance().startup();
    auto* const http = ServiceManager::instance().getService<HttpService>(HttpService::kServiceName);
    ASSERT_NE(http, nullptr);
    http->getTimeGate().setClock(&fakeClock);

    Engine engine;
    Engine::onInstallAddons().fire(&engine);
    std::vector<const Engine::EngineCallback*> pumps = pumpsOf(engine);
    ASSERT_EQ(pumps.size(), 1u);
    EXPECT_EQ(pumps[0]->priority, 500);
    EXPECT_EQ(pumps[0]->owner, nullptr);
    for (Engine::FrameList list : {Engine::PostInput, Engine::PostTick, Engine::PreRender, Engine::PostRender,
                                   Engine::PostPurge, Engine::PostPresent}) {
        EXPECT_TRUE(engine.frameCallbacks(list).empty());
    }
    // A second installation adds a second pump; both share the service's gate.
    Engine::onInstallAddons().fire(&engine);
    ASSERT_EQ(pumpsOf(engine).size(), 2u);

    // Setting a result does not call back by itself: it waits until a frame runs a pump whose gate
    // is open.
    std::vector<unsigned> delivered;
    auto& futures = http->getFutureDispatch();
    const auto [request, future] = futures.createFuture();
    const unsigned callback = http->getCallbackDispatch().addCallback(
        future, [&](unsigned id, const HttpService::Result&) { delivered.push_back(id); });
    ASSERT_TRUE(futures.setResult(request, 200, platform::http::HttpPayload()));

    g_now = 1000000;
    engine.runFrameCallbacks(Engine::PreInput, 0.016F);
    // One entry although two pumps ran in this frame: the result is handed over once.
    EXPECT_EQ(delivered, std::vector<unsigned>{callback});
    const auto [later, laterFuture] = futures.createFuture();
    const unsigned laterCallback = http->getCallbackDispatch().addCallback(
        laterFuture, [&](unsigned id, const HttpService::Result&) { delivered.push_back(id); });
    ASSERT_TRUE(futures.setResult(later, 200, platform::http::HttpPayload()));
    // The gate last opened at 1000000. At 1299999 it is still shut and the second result stays
    // waiting; one unit more makes the full 300000 and lets it through.
    g_now += 299999;
    engine.runFrameCallbacks(Engine::PreInput, 0.016F);
    EXPECT_EQ(delivered.size(), 1u);
    g_now += 1;
    engine.runFrameCallbacks(Engine::PreInput, 0.016F);
    EXPECT_EQ(delivered, (std::vector<unsigned>{callback, laterCallback}));
}

TEST(HttpResultPumpTest, AnInactiveServiceGetsNoPump) {
    const kr::test::ProgramFolders folders;
    configure(folders, false);
    // A manager of its own, because the process-wide one may already be running the active service
    // from the other test.
    ServiceManager manager;
    manager.startup();
    EXPECT_EQ(manager.getService(HttpService::kServiceName), nullptr);
    Engine engine;
    platform::services::installResultPump<HttpService>(manager, engine, HttpService::kServiceName);
    EXPECT_TRUE(pumpsOf(engine).empty());
}

}  // namespace
