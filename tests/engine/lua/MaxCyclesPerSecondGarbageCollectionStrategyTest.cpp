/*
 * Checks how a garbage collection strategy turns frame times into collector steps, first as pure
 * arithmetic and then on a live Lua heap. The arithmetic tests feed frame times to takeDueSteps
 * and compare the counts with a numpy model, with bounds and with edge cases. Time too short for a
 * step stays in accumulator until the next call, so the counts depend on the order of the frames
 * given to one strategy object. The heap tests make garbage in Lua, run the collector through the
 * strategy and compare the kilobytes in use before and after.
 */
#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lua/MaxCyclesPerSecondGarbageCollectionStrategy.h"
#include "krlb/Protected.h"
#include "tests/engine/lua/LuaStateFixture.h"
#include "tests/support/Python.h"

namespace {

using engine::lua::MaxCyclesPerSecondGarbageCollectionStrategy;

std::vector<int> stepsPerFrame(MaxCyclesPerSecondGarbageCollectionStrategy& strategy,
                               const std::vector<float>& dts) {
    std::vector<int> steps;
    for (const float dt : dts) {
        steps.push_back(strategy.takeDueSteps(dt));
    }
    return steps;
}

// Hexadecimal notation carries the exact bits into Python, where a short decimal could round to a
// neighbouring value: 1/60 becomes 0x1.111112p-6. Widening to double for the variadic call loses
// nothing.
std::string hexFloat(float f) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(f));
    return text;
}

// The same rule, computed by numpy in single precision.
std::vector<int> stepsPerFrameByNumpy(int cyclesPerSecond, const std::vector<float>& dts) {
    std::string list;
    for (const float dt : dts) {
        list += "float.fromhex('" + hexFloat(dt) + "'),";
    }
    // Each result is wrapped in f() so that it rounds to single precision at the same points as
    // float arithmetic; left in double, the counts could differ by a step near a boundary. The
    // rate is tested before the division, so a rate of zero never divides.
    const std::string script = R"(import numpy as np
f = np.float32
acc = f(0)
out = []
for dt in [)" + list + R"(]:
    acc = f(acc + f(dt))
    n = 0
    if acc > 0 and )" + std::to_string(cyclesPerSecond) +
                               R"( > 0:
        interval = f(1) / f()" +
                               std::to_string(cyclesPerSecond) + R"()
        while acc >= interval:
            n += 1
            acc = f(acc - interval)
            if not acc > 0:
                break
    acc = max(acc, f(0))
    out.append(n)
print(' '.join(str(n) for n in out))
)";
    // Reading stops at the first text that is not a number, so output cut short gives a shorter
    // vector and the comparison in the test fails.
    std::istringstream numbers(kr::test::runPython(script));
    std::vector<int> steps;
    for (int n = 0; numbers >> n;) {
        steps.push_back(n);
    }
    return steps;
}

std::vector<float> frames(float dt, int count) {
    return std::vector<float>(static_cast<std::size_t>(count), dt);
}

TEST(MaxCyclesPerSecondGarbageCollectionStrategy, StepsOverSimulatedFramesMatchSinglePrecisionArithmetic) {
    struct Case {
        int cyclesPerSecond;
        std::vector<float> dts;
    };
    // At 300 per second the first frame is 4.8 intervals, giving 4 steps and 0.8 left; the next
    // adds 9.9, giving 10 and leaving 0.7. The -0.01 then takes away 3 intervals, which must end
    // at zero and not as a debt against later frames.
    std::vector<float> mixed = {0.016F,       0.033F, -0.01F, 0.0F,   0.2F,
                                1.0F / 60.0F, 0.5F,   -1.0F,  0.004F, 0.003F};
    const std::vector<Case> cases = {
        {300, frames(1.0F / 60.0F, 240)}, {300, frames(1.0F / 1000.0F, 200)},
        {300, frames(0.04F, 20)},         {300, mixed},
        {60, frames(1.0F / 60.0F, 120)},  {1000, frames(1.0F / 30.0F, 60)},
    };
    for (const Case& c : cases) {
        MaxCyclesPerSecondGarbageCollectionStrategy strategy;
        strategy.cycles_per_second = c.cyclesPerSecond;
        EXPECT_EQ(stepsPerFrame(strategy, c.dts), stepsPerFrameByNumpy(c.cyclesPerSecond, c.dts))
            << c.cyclesPerSecond << " per second, " << c.dts.size() << " frames";
    }
}

TEST(MaxCyclesPerSecondGarbageCollectionStrategy, TheDefaultRateSpreadsThreeHundredStepsPerSecond) {
    MaxCyclesPerSecondGarbageCollectionStrategy strategy;
    EXPECT_EQ(strategy.cycles_per_second, 300);
    EXPECT_EQ(strategy.accumulator, 0.0F);

    const std::vector<int> at60 = stepsPerFrame(strategy, frames(1.0F / 60.0F, 600));
    const int total = std::accumulate(at60.begin(), at60.end(), 0);
    // Ten seconds at 300 per second. The tolerance of one allows for a last step that rounding
    // leaves just short of due.
    EXPECT_NEAR(total, 3000, 1);
    for (const int n : at60) {
        // The even share is 300 / 60 = 5. Rounding can push a step into the following frame, which
        // gives a 4 and later a 6.
        EXPECT_GE(n, 4);
        EXPECT_LE(n, 6);
    }
    EXPECT_LT(strategy.accumulator, 1.0F / 300.0F);

    MaxCyclesPerSecondGarbageCollectionStrategy fast;
    const std::vector<int> at1000 = stepsPerFrame(fast, frames(1.0F / 1000.0F, 100));
    // One millisecond is 0.3 of an interval, so ten frames earn 3 steps. The frame count must stay
    // a multiple of ten, or the last window would read past the end of the vector.
    for (std::size_t window = 0; window < at1000.size(); window += 10) {
        EXPECT_EQ(std::accumulate(at1000.begin() + static_cast<long>(window),
                                  at1000.begin() + static_cast<long>(window + 10), 0),
                  3)
            << "frames " << window << " to " << window + 9;
    }

    MaxCyclesPerSecondGarbageCollectionStrategy slow;
    // 0.04 * 300 is 12, but repeated subtraction of a rounded interval may leave the twelfth step
    // just short.
    const int longFrame = slow.takeDueSteps(0.04F);
    EXPECT_GE(longFrame, 11);
    EXPECT_LE(longFrame, 12);
}

TEST(MaxCyclesPerSecondGarbageCollectionStrategy, NoTimeOrNoRateMakesNoSteps) {
    MaxCyclesPerSecondGarbageCollectionStrategy strategy;
    EXPECT_EQ(strategy.takeDueSteps(0.0F), 0);
    EXPECT_EQ(strategy.takeDueSteps(-0.5F), 0);
    EXPECT_EQ(strategy.accumulator, 0.0F);  // negative time never carries over
    EXPECT_EQ(strategy.takeDueSteps(0.002F), 0);
    EXPECT_EQ(strategy.accumulator, 0.002F);  // time under one interval does

    // Without a positive rate there is no interval to spend, yet the time is still added up: 1 + 2
    // gives exactly 3.
    for (const int rate : {0, -300}) {
        MaxCyclesPerSecondGarbageCollectionStrategy stopped;
        stopped.cycles_per_second = rate;
        EXPECT_EQ(stopped.takeDueSteps(1.0F), 0) << rate;
        EXPECT_EQ(stopped.takeDueSteps(2.0F), 0) << rate;
        EXPECT_EQ(stopped.accumulator, 3.0F) << rate;
    }
}

// Scripts set the rate: one whose interval is below the accumulator's precision still ends, at the
// most steps a frame takes, and leaves no time behind to pile up.
TEST(MaxCyclesPerSecondGarbageCollectionStrategy, ARateBeyondAFramesStepsEndsAtTheLimit) {
    // At the largest rate the interval is about 4.7e-10, under half the spacing of floats near
    // 1/60 (about 1.9e-9), so subtracting it changes nothing and only the cap ends the loop. At
    // 700000 the subtraction works, but some 11,667 steps would be due.
    for (const std::int32_t rate : {std::numeric_limits<std::int32_t>::max(), 1000000000, 700000}) {
        MaxCyclesPerSecondGarbageCollectionStrategy fast;
        fast.cycles_per_second = rate;
        EXPECT_EQ(fast.takeDueSteps(1.0F / 60.0F),
                  MaxCyclesPerSecondGarbageCollectionStrategy::kMaxStepsPerFrame)
            << rate;
        EXPECT_EQ(fast.accumulator, 0.0F) << rate;
    }
}

class MaxCyclesPerSecondCollection : public kr::test::LuaStateFixture {};

int memoryKb(lua_State* L) {
    return lua_gc(L, LUA_GCCOUNT, 0);
}

TEST_F(MaxCyclesPerSecondCollection, StepsCollectAndTheAutomaticCollectorStaysOff) {
    MaxCyclesPerSecondGarbageCollectionStrategy strategy;
    // Activating first keeps the tables on the heap until they are measured; an automatic
    // collector would free part of them during the loop.
    strategy.activate(*m_state);
    ASSERT_TRUE(m_state->executeString("for i = 1, 50000 do local t = { i } end", 0));
    const int withGarbage = memoryKb(L);

    // Ten seconds of steps finish at least one cycle: sweeping 50000 tables takes over a thousand steps,
    // how many more depends on where the collector stood when it was stopped.
    strategy.step(*m_state, 10.0F);
    const int collected = memoryKb(L);
    EXPECT_LT(collected, withGarbage - 1000);

    ASSERT_TRUE(m_state->executeString("for i = 1, 50000 do local t = { i } end", 0));
    // The same garbage must pile up again: had stepping rearmed the automatic collector, it would
    // sweep during this loop and hold the growth down.
    EXPECT_GT(memoryKb(L), collected + 1000);
}

// The default strategy at 60 frames a second with garbage made every frame, at rates from a few
// tables to thousands: the heap's highs late in the run are those of its early frames. The smallest
// steps alone fell behind 1,200 tables a frame, so the heap grew until it reached its cap.
TEST_F(MaxCyclesPerSecondCollection, SteadyGarbageLeavesTheHeapFlat) {
    ASSERT_TRUE(m_state->executeString("function frame(n) for i = 1, n do local t = { i } end end", 0));
    // Memory is read after the garbage is made and before the collector's turn, so the result is
    // the peak of the frames and not the level after collection.
    const auto highest = [this](int rate, int frames) {
        int most = 0;
        for (int i = 0; i < frames; ++i) {
            lua_getglobal(L, "frame");
            lua_pushinteger(L, rate);
            EXPECT_EQ(krlb::protectedCall(L, 1, 0, 0), 0);
            most = std::max(most, memoryKb(L));
            m_state->updateGarbageCollection(1.0F / 60.0F);
        }
        return most;
    };
    // The rates share one heap, so 100 unmeasured frames let it settle before the early peak is
    // taken, and 1000 more give slow growth time to show. An early peak of 500 KB allows a late
    // one of 566.
    for (const int rate : {20, 1200, 4000}) {
        SCOPED_TRACE(rate);
        (void)highest(rate, 100);
        const int early = highest(rate, 200);
        (void)highest(rate, 1000);
        const int late = highest(rate, 200);
        EXPECT_LE(late, early + early / 10 + 16) << "kilobytes";
    }
}

}  // namespace
