/*
 * Runs HttpServiceiOS against a local test server and covers the registered factory, both ways of
 * starting a request, the transfer limit and destruction. perform() returns an id and delivers its
 * result to a callback during tick(), on the thread that calls it and paced by a time gate whose
 * clock can be replaced. performAsync() returns a future that becomes ready without tick(). The
 * "/hold" URLs stay unanswered until the server is told to release them, which lets a test look at
 * transfers in progress.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/HttpServiceiOS.h"
#include "platform/services/core/ServiceRegistry.h"
#include "tests/platform/http/HttpTestServer.h"

namespace {

using platform::http::HttpService;
using platform::http::HttpServiceiOS;
using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

// The gate's time in microseconds, so 300000 is 300 ms. It moves only when a test adds to it.
std::uint32_t g_now = 0;
[[nodiscard]] std::uint32_t fakeClock() {
    return g_now;
}

// Copies the bytes out, so the text does not depend on how long the result lives.
[[nodiscard]] std::string bodyText(const HttpService::Result& result) {
    const auto& body = std::get<0>(result.second)->getBody();
    return {body.begin(), body.end()};
}

// Frames of the main thread, 300 ms of the gate's clock apart, until `done` holds.
template <class Done>
[[nodiscard]] bool pumpUntil(HttpService& service, Done done) {
    // The deadline uses the real clock. Measured on g_now, which gains 0.3 s a pass, 20 seconds
    // would be gone after 67 passes, however little time the transfers had had.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // The clock advances before tick(), so each pass sees a new time; the short sleep then
        // leaves the transfers real time to progress.
        g_now += 300000u;
        service.tick();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(HttpServiceiOSTest, TheFactoryUnderHttpIgnoresItsArguments) {
    const auto* factory = platform::services::ServiceRegistry::instance().findFactory("http");
    ASSERT_NE(factory, nullptr);
    platform::services::FacetMap facets;
    const std::unique_ptr<platform::services::Service> made = (*factory)({}, facets, nullptr);
    const auto* service = dynamic_cast<HttpServiceiOS*>(made.get());
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->getMaxRequests(), 3u);
    EXPECT_TRUE(facets.empty());
}

TEST(HttpServiceiOSTest, CallbacksArriveThroughTheGateOnTheMainThread) {
    kr::test::HttpTestServer server;
    HttpServiceiOS http;
    // The clock is replaced before the first request, so delivery depends on g_now and not on real
    // time.
    http.getTimeGate().setClock(&fakeClock);
    struct Delivery {
        unsigned id;
        int code;
        std::string body;
        std::thread::id thread;
    };
    std::vector<Delivery> deliveries;
    const auto record = [&](unsigned id, const HttpService::Result& result) {
        deliveries.push_back({id, result.first, bodyText(result), std::this_thread::get_id()});
    };
    auto missing = http.createRequest("GET", server.url("/status/404"));
    auto hello = http.createRequest("POST", server.url("/status/201"));
    // Ids start at 1, and 0 means the request was refused. A request can be performed once: the
    // second try on "missing" gives 0, and performAsync() on "hello" gives a future without a
    // state.
    EXPECT_EQ(http.perform(missing, record), 1u);
    EXPECT_EQ(http.perform(hello, record), 2u);
    EXPECT_EQ(http.perform(missing, record), 0u);
    EXPECT_FALSE(http.performAsync(hello).valid());

    ASSERT_TRUE(pumpUntil(http, [&] { return deliveries.size() >= 2; }));
    // The wait above accepts two or more, so this checks that the refused calls delivered nothing
    // extra.
    ASSERT_EQ(deliveries.size(), 2u);
    // The two transfers may finish in either order, and a pass delivers only what is ready (the order
    // within one pass is the dispatch tests' business).
    std::sort(deliveries.begin(), deliveries.end(),
              [](const Delivery& a, const Delivery& b) { return a.id < b.id; });
    EXPECT_EQ(deliveries[0].id, 1u);
    // An HTTP error status still arrives as an ordinary result, with its code and body.
    EXPECT_EQ(deliveries[0].code, 404);
    EXPECT_EQ(deliveries[0].body, "status 404");
    EXPECT_EQ(deliveries[1].id, 2u);
    EXPECT_EQ(deliveries[1].code, 201);
    for (const Delivery& delivery : deliveries) {
        EXPECT_EQ(delivery.thread, std::this_thread::get_id());
    }
    // The future form beside it: the request ids go on counting.
    const HttpService::Future future =
        http.performAsync(http.createRequest("GET", server.url("/status/200")));
    // The main thread blocks here without calling tick(), so the future has to be fulfilled by
    // another thread.
    ASSERT_EQ(future.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(future.get().first, 200);
    g_now += 300000u;
    // One more pass with the clock moved on shows that the future's result does not also reach the
    // callback.
    http.tick();
    EXPECT_EQ(deliveries.size(), 2u);
}

TEST(HttpServiceiOSTest, TheLimitHoldsTransfersBack) {
    kr::test::HttpTestServer server;
    HttpServiceiOS http;
    http.setMaxRequests(1);
    EXPECT_EQ(http.getMaxRequests(), 1u);
    const HttpService::Future first = http.performAsync(http.createRequest("GET", server.url("/hold?id=a")));
    const HttpService::Future second = http.performAsync(http.createRequest("GET", server.url("/hold?id=b")));
    // The answer names "a" alone: with a limit of one, the second transfer has not reached the
    // server.
    EXPECT_EQ(server.command("wait 1"), "1 1 a");
    // A wait of zero only polls the state, so it returns at once.
    EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(server.command("release"), "ok");
    EXPECT_EQ(server.command("wait 2").substr(0, 2), "1 ");
    // The second transfer started after the first release, so it needs its own.
    EXPECT_EQ(server.command("release"), "ok");
    ASSERT_EQ(second.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(bodyText(first.get()), "a");
    EXPECT_EQ(bodyText(second.get()), "b");
}

TEST(HttpServiceiOSTest, DestroyingTheServiceStopsItsThreadAndBreaksItsPromises) {
    kr::test::HttpTestServer server;
    auto http = std::make_unique<HttpServiceiOS>();
    bool called = false;
    const unsigned id = http->perform(http->createRequest("GET", server.url("/hold?id=x")),
                                      [&](unsigned, const HttpService::Result&) { called = true; });
    EXPECT_EQ(id, 1u);
    const HttpService::Future future =
        http->performAsync(http->createRequest("GET", server.url("/hold?id=y")));
    // Both transfers must be held at the server before the service goes away, so that destruction
    // meets running ones. Their order is not fixed, so the ids are cut off before comparing.
    EXPECT_EQ(server.command("wait 2").substr(0, 4), "2 2 ");
    http.reset();
    // No waiting is allowed here: the promise has to be broken by the time reset() returns.
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
    try {
        static_cast<void>(future.get());
        ADD_FAILURE() << "a result after destruction";
    } catch (const std::future_error& error) {
        EXPECT_EQ(error.code(), std::future_errc::broken_promise);
    }
    // A pending callback is dropped, not called with an error.
    EXPECT_FALSE(called);
}

}  // namespace
