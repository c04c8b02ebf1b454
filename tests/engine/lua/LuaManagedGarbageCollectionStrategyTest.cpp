/*
 * Checks that the strategy carries its pause and step multiplier into the VM on each step, and
 * that activating it restarts a stopped collector. The settings are read back through lua_gc, and
 * the collector's activity is judged by how far the heap grows under the same garbage loop.
 */
#include <gtest/gtest.h>

#include "engine/lua/LuaManagedGarbageCollectionStrategy.h"
#include "tests/engine/lua/LuaStateFixture.h"

namespace {

using engine::lua::LuaManagedGarbageCollectionStrategy;

class LuaManagedCollection : public kr::test::LuaStateFixture {};

TEST_F(LuaManagedCollection, EveryStepAppliesThePauseAndStepMultiplier) {
    LuaManagedGarbageCollectionStrategy strategy;
    EXPECT_EQ(strategy.getGcPause(), 100);
    EXPECT_EQ(strategy.getStepMul(), 10);
    strategy.step(*m_state, 0.016F);
    // Setting either returns the value it replaces.
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 200), 100);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 200), 10);

    // The VM now holds 200 for both settings, so 150 and 300 can only come from the next step.
    strategy.setGcPause(150);
    strategy.setStepMul(300);
    strategy.step(*m_state, 0.016F);
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 200), 150);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 200), 300);
}

TEST_F(LuaManagedCollection, ActivationTurnsTheAutomaticCollectorOn) {
    // The default strategy of the state has stopped the collector: garbage piles up.
    const char* const garbage = "for i = 1, 100000 do local t = { i } end";
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCSTOP, 0);
    // The count is in kilobytes, so the margin of 4000 is about 4 MB.
    const int base = lua_gc(L, LUA_GCCOUNT, 0);
    ASSERT_TRUE(m_state->executeString(garbage, 0));
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), base + 4000);

    lua_gc(L, LUA_GCCOLLECT, 0);
    // The stop has to follow the full collection, which sets a new threshold and thereby lets the
    // collector run again.
    lua_gc(L, LUA_GCSTOP, 0);
    LuaManagedGarbageCollectionStrategy strategy;
    strategy.activate(*m_state);
    ASSERT_TRUE(m_state->executeString(garbage, 0));
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), base + 4000);
}

}  // namespace
