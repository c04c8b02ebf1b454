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
