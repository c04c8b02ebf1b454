/*
 * Drives an asynchronous service by hand to check when its results arrive. A request gives a
 * future, which is ready as soon as the result is set, and may also carry a callback, which waits
 * until tick() finds the time gate open. A fake clock decides when that is, so no test has to
 * sleep.
 */
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/services/core/AsyncService.h"

namespace {

using platform::services::AsyncService;

using Payload = std::variant<bool, std::string>;

// A service whose work the test finishes by hand, from any thread.
class WorkService final : public AsyncService<Payload> {
public:
    [[nodiscard]] Future start() {
        auto [id, future] = getFutureDispatch().createFuture();
        m_ids.push_back(id);
        return future;
    }
    unsigned start(const Callback& callback) { return getCallbackDispatch().addCallback(start(), callback); }
    void finish(std::size_t work, int code, const Payload& payload) {
        EXPECT_TRUE(getFutureDispatch().setResult(m_ids.at(work), code, payload));
    }
    [[nodiscard]] unsigned requestId(std::size_t work) const { return m_ids.at(work); }

private:
    // The position is the work number the tests use, the value the request id; the first request
    // is work 0 with id 1.
    std::vector<unsigned> m_ids;
};

// Shared by the tests, so each one that depends on the time sets it first.
std::uint32_t g_now = 0;
[[nodiscard]] std::uint32_t fakeClock() {
    return g_now;
}

struct Delivery {
    unsigned callbackId;
    int code;
    std::thread::id thread;
};

TEST(AsyncServiceTest, TheGateDeliversEvery300MillisecondsInCallbackIdOrderOnTheMainThread) {
    WorkService service;
    service.getTimeGate().setClock(&fakeClock);
    // The next opening falls across the wrap of the 32-bit microsecond clock.
    const std::uint32_t start = 4294967295u - 150000u;
    g_now = start;
    service.tick();  // the first pass: nothing is ready yet

    std::vector<Delivery> deliveries;
    const auto record = [&](unsigned id, const WorkService::Result& result) {
        deliveries.push_back({id, result.first, std::this_thread::get_id()});
    };
    EXPECT_EQ(service.start(record), 1u);
    EXPECT_EQ(service.start(record), 2u);
    // This request has no callback and uses up a request id only, so the next one gets request id
    // 4 but callback id 3.
    const WorkService::Future plain = service.start();
    EXPECT_EQ(service.start(record), 3u);
    EXPECT_EQ(service.requestId(3), 4u);

    // The work is finished out of order and on another thread, so neither completion order nor the
    // finishing thread can explain the delivery seen later.
    std::thread worker([&] {
        service.finish(3, 30, Payload(std::string("three")));
        service.finish(0, 10, Payload(true));
        service.finish(2, 99, Payload(false));
        service.finish(1, 20, Payload(false));
    });
    worker.join();
    EXPECT_TRUE(deliveries.empty());
    // A plain future does not wait for the gate: its result is there before any tick.
    EXPECT_EQ(plain.get().first, 99);

    // One microsecond short of the spacing, counted from the first pass at start.
    g_now = start + 299999u;
    service.tick();
    EXPECT_TRUE(deliveries.empty());
    g_now = start + 300000u;  // 149999 after the wrap
    EXPECT_LT(g_now, start);
    service.tick();
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(deliveries[0].callbackId, 1u);
    EXPECT_EQ(deliveries[0].code, 10);
    EXPECT_EQ(deliveries[1].callbackId, 2u);
    EXPECT_EQ(deliveries[1].code, 20);
    EXPECT_EQ(deliveries[2].callbackId, 3u);
    EXPECT_EQ(deliveries[2].code, 30);
    for (const Delivery& delivery : deliveries) {
        EXPECT_EQ(delivery.thread, std::this_thread::get_id());
    }

    // A result set right after a pass waits for the next opening.
    EXPECT_EQ(service.start(record), 4u);
    service.finish(4, 40, Payload(true));
    g_now += 299999u;
    service.tick();
    EXPECT_EQ(deliveries.size(), 3u);
    g_now += 1u;
    service.tick();
    ASSERT_EQ(deliveries.size(), 4u);
    EXPECT_EQ(deliveries[3].code, 40);
}

TEST(AsyncServiceTest, DestructionDropsCallbacksAndBreaksWaitingFutures) {
    auto service = std::make_unique<WorkService>();
    service->getTimeGate().setClock(&fakeClock);
    bool called = false;
    static_cast<void>(service->start([&](unsigned, const WorkService::Result&) { called = true; }));
    // Neither request is ever finished, so only the destruction of the service can end the wait
    // below.
    const WorkService::Future future = service->start();
    std::promise<bool> broken;
    std::thread waiter([&] {
        try {
            static_cast<void>(future.get());
            broken.set_value(false);
        } catch (const std::future_error& error) {
            broken.set_value(error.code() == std::future_errc::broken_promise);
        }
    });
    // The waiter may or may not have reached get() by now; a broken promise is reported to it in
    // both cases.
    service.reset();
    waiter.join();
    EXPECT_TRUE(broken.get_future().get());
    EXPECT_FALSE(called);
}

}  // namespace
