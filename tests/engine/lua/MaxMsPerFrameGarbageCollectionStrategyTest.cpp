#include <limits>

#include <gtest/gtest.h>

#include "engine/core/Timer.h"
#include "engine/lua/MaxMsPerFrameGarbageCollectionStrategy.h"
#include "tests/engine/lua/LuaStateFixture.h"

namespace {

using engine::lua::MaxMsPerFrameGarbageCollectionStrategy;

// A clock that moves on by `tick` at every reading and counts the readings.
struct SteppingClock {
    double now = 0.0;
    double tick = 0.0;
    int reads = 0;
    static double read(void* self) {
        auto* const clock = static_cast<SteppingClock*>(self);
        ++clock->reads;
        clock->now += clock->tick;
        return clock->now;
    }
};

class MaxMsPerFrameCollection : public kr::test::LuaStateFixture {};

TEST_F(MaxMsPerFrameCollection, StepsUntilTheBudgetIsSpent) {
    MaxMsPerFrameGarbageCollectionStrategy strategy;
    EXPECT_EQ(strategy.max_ms, 0.00025);
    EXPECT_EQ(strategy.cycles_per_step, 20);
    struct Case {
        double tick;
        double budget;
        int steps;
    };
    const Case cases[] = {
        {0.0001, 0.00025, 3},   // 0.0003 is the first time over the budget
        {0.00025, 0.00025, 2},  // reaching the budget is not exceeding it
        {1.0, 0.00025, 1},      // at least one step
        {0.0001, 0.0, 1},
        {0.0001, -1.0, 1},
        // Scripts set the budget: a frame spends at most a second, and NaN is no budget.
        {0.25, 1e300, 5},
        {0.25, std::numeric_limits<double>::infinity(), 5},
        {0.25, std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        SteppingClock clock{0.0, c.tick, 0};
        const timer::ScopedClock scope(&SteppingClock::read, &clock);
        strategy.max_ms = c.budget;
        strategy.step(*m_state, 0.016F);
        EXPECT_EQ(clock.reads - 1, c.steps) << c.tick << " per step, budget " << c.budget;
    }
}

TEST_F(MaxMsPerFrameCollection, StepsCollectAndTheAutomaticCollectorStaysOff) {
    MaxMsPerFrameGarbageCollectionStrategy strategy;
    strategy.activate(*m_state);
    ASSERT_TRUE(m_state->executeString("for i = 1, 50000 do local t = { i } end", 0));
    const int withGarbage = lua_gc(L, LUA_GCCOUNT, 0);
    SteppingClock clock{0.0, 0.00001, 0};
    const timer::ScopedClock scope(&SteppingClock::read, &clock);
    strategy.max_ms = 0.01;  // a thousand steps of 20
    strategy.step(*m_state, 0.016F);
    const int collected = lua_gc(L, LUA_GCCOUNT, 0);
    EXPECT_LT(collected, withGarbage - 1000);
    ASSERT_TRUE(m_state->executeString("for i = 1, 50000 do local t = { i } end", 0));
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), collected + 1000);
}

}  // namespace
