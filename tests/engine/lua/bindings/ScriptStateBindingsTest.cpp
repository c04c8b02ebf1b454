#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lua/LuaState.h"
#include "engine/lua/MaxMsPerFrameGarbageCollectionStrategy.h"
#include "engine/lua/bindings/ScriptStateBindings.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/support/Python.h"

namespace kr::test {
namespace {

using ScriptStateBindingsTest = BindingsTest;

TEST_F(ScriptStateBindingsTest, StrategiesStartFromTheirDefaultsAndScriptsSeeMilliseconds) {
    expectResults({
        {"return LuaManagedGarbageCollectionStrategy().gc_pause", "100"},
        {"return LuaManagedGarbageCollectionStrategy().step_mul", "10"},
        {"return MaxCyclesPerSecondGarbageCollectionStrategy().cycles_per_second", "300"},
        {"return MaxMsPerFrameGarbageCollectionStrategy().max_ms", "0.25"},
        {"return MaxMsPerFrameGarbageCollectionStrategy().cycles_per_step", "20"},
        {"local s = MaxMsPerFrameGarbageCollectionStrategy() s.max_ms = 0.5 return s.max_ms", "0.5"},
        {"local s = LuaManagedGarbageCollectionStrategy() s.gc_pause = 150.9 return s.gc_pause", "150"},
        {"return MaxMsPerFrameGarbageCollectionStrategy():_isOwned()", "true"},
        {"return LuaState.get() == LuaState.get() and not LuaState.get():_isOwned()", "true"},
    });
    ASSERT_EQ(run("s = MaxMsPerFrameGarbageCollectionStrategy() s.max_ms = 0.5 "
                  "id = LuaState.get():pushGarbageCollectionStrategy(s)"),
              "");
    lua_getglobal(L, "id");
    const auto id = static_cast<std::int32_t>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    const auto* const pushed = dynamic_cast<const engine::lua::MaxMsPerFrameGarbageCollectionStrategy*>(
        engine::lua::LuaState::instance().getGarbageCollectionStrategy(id));
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->max_ms, 0.5 * 0.001);
}

// The state owns a strategy once it is pushed; the script's value then borrows it, and the same
// value comes back from the state under the strategy's own class.
TEST_F(ScriptStateBindingsTest, PushingHandsTheStrategyToTheState) {
    ASSERT_EQ(run("s = MaxCyclesPerSecondGarbageCollectionStrategy() "
                  "id = LuaState.get():pushGarbageCollectionStrategy(s)"),
              "");
    expectResults({
        {"return s:_isOwned()", "false"},
        {"return rawequal(LuaState.get():getGarbageCollectionStrategy(id), s)", "true"},
        {"return LuaState.get():getGarbageCollectionStrategy(id).cycles_per_second", "300"},
        {"return LuaState.get():getGarbageCollectionStrategy(-5)", "nil"},
    });
    EXPECT_EQ(run("LuaState.get():pushGarbageCollectionStrategy(s)"),
              "test:1: bad argument 2.000000 to 'LuaState::pushGarbageCollectionStrategy' "
              "(LuaStateGarbageCollectionStrategy owned by the script expected, got "
              "MaxCyclesPerSecondGarbageCollectionStrategy)");
    collect();
    EXPECT_EQ(eval("return LuaState.get():getGarbageCollectionStrategy(id).cycles_per_second"), "300");
    ASSERT_EQ(run("LuaState.get():eraseGarbageCollectionStrategy(id) "
                  "LuaState.get():eraseGarbageCollectionStrategy(-7)"),
              "");
    EXPECT_EQ(eval("return LuaState.get():getGarbageCollectionStrategy(id)"), "nil");
    // The state keeps an erased strategy: what scripts hold of it stays usable.
    EXPECT_EQ(eval("return s.cycles_per_second"), "300");
}

TEST_F(ScriptStateBindingsTest, TheLastStrategyCannotBeErased) {
    engine::lua::LuaState& state = engine::lua::LuaState::instance();
    std::int32_t kept = 0;
    for (std::int32_t id = 1; id < 100000 && state.garbageCollectionStrategyCount() > 0; ++id) {
        if (state.getGarbageCollectionStrategy(id) == nullptr) {
            continue;
        }
        if (state.garbageCollectionStrategyCount() == 1) {
            kept = id;
            break;
        }
        state.eraseGarbageCollectionStrategy(id);
    }
    ASSERT_NE(kept, 0);
    EXPECT_EQ(run("LuaState.get():eraseGarbageCollectionStrategy(" + std::to_string(kept) + ")"),
              "test:1: LuaState::eraseGarbageCollectionStrategy - the last strategy cannot be erased");
    EXPECT_EQ(state.garbageCollectionStrategyCount(), 1U);
}

// The generator's sequences against a plain Mersenne twister of the mt11213b parameters written in
// Python: a draw is one output halved, integer(a, b) adds its remainder by (b - a + 1) to a, and
// real(a, b) scales it by 2^-31 in 32-bit floats.
TEST_F(ScriptStateBindingsTest, GeneratorsDrawTheSequencesOfTheirSeeds) {
    const std::string script = eval(R"(
        local r = random(7)
        local out = {}
        for i = 1, 12 do out[#out + 1] = tostring(r:integer(1, 6)) end
        for i = 1, 4 do out[#out + 1] = tostring(r:integer(-1000000, 1000000)) end
        for i = 1, 6 do out[#out + 1] = string.format('%.9g', r:real(0, 1)) end
        for i = 1, 2 do out[#out + 1] = string.format('%.9g', r:real(-3.5, 12.25)) end
        return table.concat(out, ' ')
    )");
    const std::string expected = runPython(R"(
import numpy as np
n, m, r = 351, 175, 19
a, u, d, s, b, t, c, l, f = 0xccab8ee7, 11, 0xffffffff, 7, 0x31b6ab00, 15, 0xffe50000, 17, 1812433253
mask = 0xffffffff
x = [7]
for i in range(1, n):
    x.append((f * (x[-1] ^ (x[-1] >> 30)) + i) & mask)
index = n
upper, lower = (~((1 << r) - 1)) & mask, (1 << r) - 1
def output():
    global index
    if index >= n:
        for k in range(n):
            y = (x[k] & upper) | (x[(k + 1) % n] & lower)
            x[k] = x[(k + m) % n] ^ (y >> 1) ^ (a if y & 1 else 0)
        index = 0
    z = x[index]
    index += 1
    z ^= (z >> u) & d
    z ^= (z << s) & b & mask
    z ^= (z << t) & c & mask
    z ^= z >> l
    return z
def draw():
    return output() >> 1
out = []
for _ in range(12): out.append(str(1 + draw() % 6))
for _ in range(4): out.append(str(-1000000 + draw() % 2000001))
def real(lo, hi):
    lo, hi = np.float32(lo), np.float32(hi)
    unit = np.float32(draw()) * np.float32(2.0 ** -31)
    return unit * (hi - lo) + lo
for _ in range(6): out.append('%.9g' % real(0, 1))
for _ in range(2): out.append('%.9g' % real(-3.5, 12.25))
print(' '.join(out), end='')
)");
    EXPECT_EQ(script, expected);
}

TEST_F(ScriptStateBindingsTest, SeedsTruncateAndSeedingRestartsTheSequence) {
    expectResults({
        {"local a, b = random(7), random(7.9) for i = 1, 50 do if a:integer(0, 1000) ~= b:integer(0, 1000) "
         "then "
         "return false end end return true",
         "true"},
        {"local a, b = random(), random(0) return a:integer(0, 99999) == b:integer(0, 99999)", "true"},
        {"local a = random(11) local first = a:real(0, 1) a:real(0, 1) a:seed(11) return a:real(0, 1) == "
         "first",
         "true"},
        {"local r = random(3) for i = 1, 200 do if r:integer(3, 3) ~= 3 then return false end end return "
         "true",
         "true"},
        {"local r = random(5) for i = 1, 500 do local v = r:integer(1, 6) if v < 1 or v > 6 or v % 1 ~= 0 "
         "then "
         "return false end end return true",
         "true"},
        {"local r = random(5) for i = 1, 500 do local v = r:real(0, 1) if v < 0 or v > 1 then return false "
         "end end "
         "return true",
         "true"},
        {"local r = random(5) return r:integer(-2147483648, 2147483647) ~= nil", "true"},
        {"return random(1):_isOwned()", "true"},
    });
    expectErrors({
        {"random(1):integer(6, 1)", "test:1: random::integer - the upper bound 1 is below the lower bound 6"},
        {"random('seed')", "test:1: no matching overloaded function for 'random(table, string)'"},
        {"random(1, 2)", "test:1: no matching overloaded function for 'random(table, number, number)'"},
    });
}

}  // namespace
}  // namespace kr::test
