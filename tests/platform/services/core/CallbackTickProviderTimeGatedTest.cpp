#include <cstdint>

#include <gtest/gtest.h>
#include <sys/time.h>

#include "platform/services/core/CallbackTickProviderTimeGated.h"
#include "platform/thread/AsyncCallbackDispatch.h"

namespace {

using platform::services::CallbackTickProviderTimeGated;
using platform::thread::AsyncCallbackCollection;
using platform::thread::BaseAsyncCallbackDispatch;

std::uint32_t g_now = 0;
[[nodiscard]] std::uint32_t fakeClock() {
    return g_now;
}

class CountingDispatch final : public BaseAsyncCallbackDispatch {
public:
    using BaseAsyncCallbackDispatch::BaseAsyncCallbackDispatch;
    void dispatch() override { ++passes; }
    int passes = 0;
};

TEST(CallbackTickProviderTimeGatedTest, OpensEvery300MillisecondsAcrossTheWrap) {
    struct Tick {
        std::uint32_t now;
        bool opens;
    };
    const Tick ticks[] = {
        {299999, false},  // a first clock value below the spacing keeps the gate shut
        {300000, true},       {599999, false},     {600000, true},
        {600001, false},      {4294867296u, true},  // 2^32 - 100000
        {4294967295u, false}, {0, false},          {199999, false},
        {200000, true},                        // 300000 after the last pass, across the wrap
        {200001, false},      {100000, true},  // a clock set backwards opens at once
        {100001, false},
    };
    AsyncCallbackCollection collection;
    CountingDispatch counter(&collection);
    CallbackTickProviderTimeGated<300u> gate;
    gate.setClock(&fakeClock);
    int passes = 0;
    for (const Tick& tick : ticks) {
        g_now = tick.now;
        gate.tick(collection);
        passes += tick.opens ? 1 : 0;
        EXPECT_EQ(counter.passes, passes) << tick.now;
    }
    EXPECT_EQ(gate.getLast(), 100000u);
}

TEST(CallbackTickProviderTimeGatedTest, TheWallClockIsGettimeofdayModuloTwoToThe32) {
    timeval before{};
    gettimeofday(&before, nullptr);
    const std::uint32_t now = platform::services::wallClockMicroseconds();
    timeval after{};
    gettimeofday(&after, nullptr);
    const auto wrapped = [](const timeval& t) {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.tv_sec) * 1000000u +
                                          static_cast<std::uint64_t>(t.tv_usec));
    };
    EXPECT_LE(static_cast<std::uint32_t>(now - wrapped(before)),
              static_cast<std::uint32_t>(wrapped(after) - wrapped(before)));

    // On the wall clock the first tick opens the gate, and a second one opens it again only 300 ms
    // after the first. The readings around each tick decide what it must have done, however long it
    // took; in the first 300 ms of each wrap of the clock the first tick stays shut, which the check skips.
    AsyncCallbackCollection collection;
    CountingDispatch counter(&collection);
    CallbackTickProviderTimeGated<300u> gate;
    const std::uint32_t firstBefore = platform::services::wallClockMicroseconds();
    gate.tick(collection);
    const std::uint32_t firstAfter = platform::services::wallClockMicroseconds();
    if (firstBefore < 300000u || firstAfter < firstBefore) {
        GTEST_SKIP() << "the wall clock is at the start of a wrap";
    }
    EXPECT_EQ(counter.passes, 1);
    const std::uint32_t opened = gate.getLast();
    EXPECT_GE(opened, firstBefore);
    EXPECT_LE(opened, firstAfter);
    const std::uint32_t secondBefore = platform::services::wallClockMicroseconds();
    gate.tick(collection);
    const std::uint32_t secondAfter = platform::services::wallClockMicroseconds();
    if (static_cast<std::uint32_t>(secondAfter - opened) < 300000u) {
        EXPECT_EQ(counter.passes, 1);
    } else if (static_cast<std::uint32_t>(secondBefore - opened) >= 300000u) {
        EXPECT_EQ(counter.passes, 2);
    }
}

}  // namespace
