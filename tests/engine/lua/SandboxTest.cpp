#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/lua/Sandbox.h"
#include "engine/lua/ScriptLimits.h"
#include "tests/engine/lua/LuaStateFixture.h"

namespace {

class SandboxTest : public kr::test::LuaStateFixture {};

// Hostile scripts that nest native frames without end: before the limit each ends with a clear
// error, which the script could catch, and the nesting count is back at 0 afterwards, so the same
// script gets exactly as deep the second time.
TEST_F(SandboxTest, NestingStopsAtTheLimitWithAClearError) {
    struct Case {
        std::string code;
        std::string error;
        std::string depth;  // how often the script went one level deeper
    };
    const std::vector<Case> cases = {
        {"local function f()\n"
         "  depth = depth + 1\n"
         "  local ok, e = coroutine.resume(coroutine.create(f))\n"
         "  if not ok then error(e, 0) end\n"
         "end\n"
         "f()",
         "coroutines nested more than 200 deep", "201"},
        {"local function f() depth = depth + 1 coroutine.wrap(f)() end f()",
         "coroutines nested more than 200 deep", "201"},
        {"local function g() depth = depth + 1 return (string.gsub('a', 'a', g)) end g()",
         "string.gsub nested more than 200 deep", "201"},
        {"local t\n"
         "t = setmetatable({}, { __index = function() depth = depth + 1 return (string.gsub('a', 'a', t)) "
         "end })\n"
         "string.gsub('a', 'a', t)",
         "string.gsub nested more than 200 deep", "200"},
    };
    for (const Case& c : cases) {
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(m_state->executeString("depth = 0", 0));
            const std::string error = errorOf(c.code);
            EXPECT_NE(error.find(c.error), std::string::npos) << c.code << "\n" << error;
            EXPECT_EQ(eval("depth"), c.depth) << c.code;
        }
    }
    EXPECT_EQ(eval("6 * 7"), "42");

    // The limit is a setting.
    engine::lua::ScriptLimits limits;
    limits.max_nesting = 10;
    m_state->setLimits(limits);
    ASSERT_TRUE(m_state->executeString("depth = 0", 0));
    EXPECT_NE(errorOf(cases[0].code).find("coroutines nested more than 10 deep"), std::string::npos);
    EXPECT_EQ(eval("depth"), "11");
}

// The replaced functions behave as the VM's own for the scripts that use them well.
// The VM's own forms of these run their loops in native code, out of the time budget's reach, and
// wrap counts past 32 bits (table.insert({}, 2^40, 1) moved two thousand million values): counts
// beyond that range and sizes that the heap cap could never hold are refused at once, and every
// other call works as before.
TEST_F(SandboxTest, SizesNoHeapCouldHoldAreRefused) {
    expectErrors({
        {"table.insert({}, 2^40, 1)", "bad argument #2 to 'insert' (position out of range)"},
        {"table.insert({}, -2^31 + 1, 1)", "bad argument #2 to 'insert' (position out of range)"},
        {"table.insert({}, 0/0, 1)", "bad argument #2 to 'insert' (position out of range)"},
        {"table.insert({}, 1, 2, 3)", "wrong number of arguments to 'insert'"},
        {"table.insert(nil, 1)", "bad argument #1 to 'insert' (table expected, got nil)"},
        {"table.concat({}, '', 1, 2^31)", "bad argument #4 to 'concat' (position out of range)"},
        {"table.concat({}, '', -2^31, 2^31 - 1)",
         "bad argument #4 to 'concat' (range larger than the heap can hold)"},
        {"table.concat({'a', 'b'}, string.rep('x', 2^20), 1, 2^11)",
         "bad argument #4 to 'concat' (range larger than the heap can hold)"},
        {"unpack({}, 1, 2^31)", "bad argument #3 to 'unpack' (position out of range)"},
        {"unpack({}, 1, 2^30)", "too many results to unpack"},
        {"string.rep('x', 2^40)", "bad argument #2 to 'rep' (count out of range)"},
        {"string.rep('x', 2^31 - 1)", "resulting string too large"},
        {"local s = ('xy'):rep(2^29, 'z')", "resulting string too large"},
    });
    expectResults({
        {"(function() local t = {1, 2, 3} table.insert(t, 1, 0) table.insert(t, 9) return table.concat(t, "
         "',') "
         "end)()",
         "0,1,2,3,9"},
        {"(function() local t = {} table.insert(t, 2^24, 'far') return t[2^24] end)()", "far"},
        {"table.concat({1, 2, 3}, '-', 2)", "2-3"},
        {"table.concat({}, '', 2^31 - 1, 5)", ""},
        {"select('#', unpack({1, 2, 3}))", "3"},
        {"select('#', unpack({}, -2, 2))", "5"},
        {"string.rep('ab', 3, ',')", "ab,ab,ab"},
        {"#string.rep('x', 2^20)", "1048576"},
        {"string.rep('x', -1)", ""},
        {"#string.rep('', 2^31 - 1, '')", "0"},
    });
}

TEST_F(SandboxTest, CoroutinesWorkAsBefore) {
    expectResults({
        {"(function() local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * "
         "2 "
         "end)\n"
         "local _, x = coroutine.resume(co, 1, 2) local _, y = coroutine.resume(co, 10) "
         "return x .. ' ' .. y .. ' ' .. coroutine.status(co) end)()",
         "3 20 dead"},
        {"(function() local out = {} for v in coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) "
         "end end) "
         "do out[#out + 1] = v end return table.concat(out, ',') end)()",
         "1,2,3"},
        {"select(2, coroutine.resume(coroutine.create(function() error('inside', 0) end)))", "inside"},
        {"select(2, coroutine.resume(coroutine.create(function() end), 1)) == nil", "true"},
        {"select(2, coroutine.resume(coroutine.create(function() end))) == nil", "true"},
        {"(function() local co = coroutine.create(function() end) coroutine.resume(co) "
         "return select(2, coroutine.resume(co)) end)()",
         "cannot resume dead coroutine"},
        {"select(2, pcall(coroutine.resume, 42))", "bad argument #1 to '?' (coroutine expected)"},
        {"select(2, pcall(coroutine.wrap, 42))", "bad argument #1 to '?' (function expected, got number)"},
        {"select(2, pcall(coroutine.wrap(function() error('wrapped', 0) end)))", "wrapped"},
    });
}

}  // namespace
