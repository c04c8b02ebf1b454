#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include "engine/core/dbg/Print.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimiter.h"
#include "engine/lua/ScriptLimits.h"
#include "krlb/Function.h"
#include "krlb/Ref.h"
#include "tests/engine/lua/LuaStateFixture.h"

namespace {

using engine::lua::ScriptLimiter;
using engine::lua::ScriptLimits;

class ScriptLimiterTest : public kr::test::LuaStateFixture {
protected:
    void SetUp() override {
        LuaStateFixture::SetUp();
        m_limiter = ScriptLimiter::of(L);
        ASSERT_NE(m_limiter, nullptr);
    }

    void limit(double budget, std::size_t heapCap = 0, int nesting = 200) {
        ScriptLimits limits;
        limits.time_budget = budget;
        limits.heap_cap = heapCap;
        limits.max_nesting = nesting;
        m_state->setLimits(limits);
    }

    // Runs `code`; how long it took, and its report in `report`.
    double timed(const std::string& code, bool& ran, std::string& report) {
        dbg::PrintCapture capture;
        const auto start = std::chrono::steady_clock::now();
        ran = m_state->executeString(code.c_str(), 0);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        report = joined(capture.messages());
        return took.count();
    }

    ScriptLimiter* m_limiter = nullptr;
};

// Hostile scripts that would run for ever, each stopped at its time budget with the budget's error:
// loops, loops that catch the stop with pcall or inside coroutines, an error handler that loops, a
// finalising metamethod, and patterns that backtrack inside the native pattern functions. The
// state goes on afterwards. With the JIT compiler on too, since compiled traces never see hooks.
TEST_F(ScriptLimiterTest, RunawayCallsStopAtTheirTimeBudget) {
    const std::vector<std::string> hostile = {
        "while true do end",
        "local i = 0 while true do i = i + 1 end",
        "for i = 1, math.huge do local t = { i } end",
        "while true do pcall(function() while true do end end) end",
        "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
        "xpcall(function() while true do end end, function() while true do end end)",
        "loadstring('while true do end')()",
        "local t = setmetatable({}, { __tostring = function(s) return tostring(s) end }) tostring(t)",
        "string.find(string.rep('a', 40), string.rep('a*', 20) .. 'b')",
        "string.gsub(string.rep('a', 40), string.rep('a-', 20) .. 'b', 'x')",
        "for w in string.gmatch(string.rep('a', 40), string.rep('a*', 20) .. 'b') do end",
        "while true do pcall(string.find, string.rep('a', 40), string.rep('a*', 20) .. 'b') end",
    };
    const double budget = 0.05;
    limit(budget);
    ASSERT_TRUE(engine::lua::openLibraryProtected(L, luaopen_jit));
    for (const char* jit : {"jit.off()", "jit.on()"}) {
        ASSERT_TRUE(m_state->executeString(jit, 0));
        for (const std::string& code : hostile) {
            const std::uint64_t stops = m_limiter->budgetStops();
            bool ran = true;
            std::string report;
            const double took = timed(code, ran, report);
            EXPECT_FALSE(ran) << jit << " " << code;
            EXPECT_NE(report.find("script stopped: the call ran past its time budget of 0.05 s"),
                      std::string::npos)
                << jit << " " << code << "\n"
                << report;
            EXPECT_GE(took, budget) << code;
            EXPECT_LT(took, 5.0) << code;
            EXPECT_EQ(m_limiter->budgetStops(), stops + 1) << code;
            EXPECT_NE(report.find(":1: script stopped"), std::string::npos) << code << "\n"
                                                                            << report;  // where
            EXPECT_EQ(eval("6 * 7"), "42") << code;
        }
    }
    EXPECT_EQ(eval("jit.status()"), "true");
    EXPECT_FALSE(m_limiter->ranAway());

    // A call from native code is a call of its own, with a budget of its own.
    ASSERT_TRUE(m_state->executeString("function spin() while true do end end", 0));
    lua_getglobal(L, "spin");
    const krlb::Function spin = krlb::Function::fromStack(L, -1);
    lua_pop(L, 1);
    dbg::PrintCapture capture;
    EXPECT_FALSE(spin());
    EXPECT_TRUE(capture.contains("time budget"));

    // A function that has called keeps what it learnt about its VM between calls: the budget still
    // holds on later calls, also once it was off for a while and set again.
    ASSERT_TRUE(m_state->executeString(
        "function busy(s) local t = os.clock() while os.clock() - t < s do end end", 0));
    lua_getglobal(L, "busy");
    const krlb::Function busy = krlb::Function::fromStack(L, -1);
    lua_pop(L, 1);
    limit(0.0);
    EXPECT_TRUE(busy(0.0));
    EXPECT_TRUE(busy(2 * budget));
    limit(budget);
    const std::uint64_t stops = m_limiter->budgetStops();
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(busy(1000.0));
        EXPECT_FALSE(spin());
    }
    EXPECT_EQ(m_limiter->budgetStops(), stops + 4);
    EXPECT_TRUE(busy(0.0));
}

// Compiled code whose trace never exits never sees the budget's hook: ten budgets on, the watchdog
// ends the program with the reason and exit code 1. The alarm ends a child that nothing stopped.
TEST(ScriptLimiterDeathTest, ACompiledLoopFarPastItsBudgetEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* code : {"while true do end", "local i = 0 while true do i = i + 1 end"}) {
        EXPECT_EXIT(
            {
                ::alarm(60);
                const auto state = engine::lua::LuaState::create();
                ScriptLimits limits;
                limits.time_budget = 0.05;
                limits.compile_unverified = true;
                state->setLimits(limits);
                if (state->initialize(false)) {
                    (void)state->executeString(code, 0);
                }
                std::_Exit(2);
            },
            ::testing::ExitedWithCode(1),
            "script stopped: the call ran past ten times its time budget of 0.05 s, in compiled code that "
            "cannot be stopped; the program ends")
            << code;
    }
}

// A call that runs away inside native code and then comes back ends with the budget's error; the
// VM runs no script again, and the handler is not needed.
int g_runawayHandled = 0;
int waitForRunaway(lua_State* L) {
    const ScriptLimiter* const limiter = ScriptLimiter::of(L);
    while (!limiter->ranAway()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

TEST_F(ScriptLimiterTest, ARunawayCallThatComesBackEndsEveryCall) {
    ScriptLimiter::setRunawayHandler([](const char*) { ++g_runawayHandled; });
    limit(0.05);
    lua_pushcfunction(L, &waitForRunaway);
    lua_setglobal(L, "waitForRunaway");
    bool ran = true;
    std::string report;
    (void)timed("waitForRunaway() while true do end", ran, report);
    EXPECT_FALSE(ran);
    EXPECT_NE(report.find("script stopped: the call ran past its time budget of 0.05 s"), std::string::npos)
        << report;
    EXPECT_TRUE(m_limiter->ranAway());
    EXPECT_EQ(m_limiter->runawayReason(),
              "script stopped: the call ran past ten times its time budget of 0.05 s, in compiled code that "
              "cannot be stopped; the program ends");
    EXPECT_FALSE(m_state->executeString("x = 1", 0));
    EXPECT_EQ(m_state->lastError(), "script stopped: a call ran away, and no script runs again");
    ScriptLimiter::setRunawayHandler(nullptr);
}

// The budget counts per outermost call, and 0 switches the stop off.
TEST_F(ScriptLimiterTest, TheBudgetIsASetting) {
    // Runs for about 0.08 s of processor time, then ends by itself.
    const std::string busy = "local clock = os.clock local t = clock() while clock() - t < 0.08 do end";
    bool ran = false;
    std::string report;
    limit(0.02);
    (void)timed(busy, ran, report);
    EXPECT_FALSE(ran) << report;
    limit(0.0);
    (void)timed(busy, ran, report);
    EXPECT_TRUE(ran) << report;
    limit(5.0);
    for (int i = 0; i < 3; ++i) {
        (void)timed(busy, ran, report);
        EXPECT_TRUE(ran) << report;
    }
    EXPECT_EQ(m_limiter->budgetStops(), 1U);
}

// Allocation loops end with "not enough memory" at the cap and a report of it; the collector gets
// the memory back and the state goes on. Native code outside scripts is never refused.
TEST_F(ScriptLimiterTest, TheHeapCapStopsAllocationLoops) {
    const std::size_t cap = std::size_t{16} << 20;
    limit(10.0, cap);
    const std::vector<std::string> hostile = {
        "local t = {} for i = 1, 1e9 do t[i] = { i } end",
        // As long as the cap on its own: larger sizes are refused before anything is allocated.
        "local s = string.rep('x', 2 ^ 24)",
        "local s = 'x' for i = 1, 40 do s = s .. s end",
        "local t = {} for i = 1, 1e9 do t[#t + 1] = tostring(i) .. 'padding' end",
    };
    for (const std::string& code : hostile) {
        bool ran = true;
        std::string report;
        (void)timed(code, ran, report);
        EXPECT_FALSE(ran) << code;
        EXPECT_NE(report.find("not enough memory"), std::string::npos) << code << "\n" << report;
        EXPECT_NE(
            report.find(
                "ScriptLimiter::allocate - WARNING - the script heap reached its cap of 16777216 bytes"),
            std::string::npos)
            << code << "\n"
            << report;
        m_state->collectGarbage();
        EXPECT_LT(m_limiter->heapBytes(), cap / 4) << code;
        EXPECT_EQ(eval("6 * 7"), "42") << code;
    }

    // The limiter's count is the VM's own.
    const auto vmBytes = static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 +
                         static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
    EXPECT_NEAR(static_cast<double>(m_limiter->heapBytes()), static_cast<double>(vmBytes), 64.0 * 1024);

    // Scripts fill the heap near the cap (the collector is stopped between frames, so the cap also
    // counts garbage: the strings differ and nothing else is made); native code still gets memory
    // past it.
    ASSERT_TRUE(m_state->executeString(
        "kept = {} for i = 1, 12 do kept[i] = string.rep(string.char(64 + i), 1024 * 1024) end", 0));
    const std::string big(8U << 20, 'n');
    lua_pushlstring(L, big.data(), big.size());
    EXPECT_GT(m_limiter->heapBytes(), cap);
    lua_pop(L, 1);
    ASSERT_TRUE(m_state->executeString("kept = nil", 0));
    m_state->collectGarbage();
    EXPECT_EQ(eval("#string.rep('y', 1024 * 1024)"), "1048576");
}

// A native function that reads a script table, whose metamethod calls the native function again:
// calls into scripts from native code nest, and one too many is refused and reported.
int readField(lua_State* L) {
    const krlb::Ref table = krlb::Ref::fromStack(L, 1);
    int value = 0;
    lua_pushboolean(L, table.get(value, "field") ? 1 : 0);
    return 1;
}

TEST_F(ScriptLimiterTest, CallsIntoScriptsFromNativeCodeNest) {
    lua_pushcfunction(L, &readField);
    lua_setglobal(L, "readField");
    ASSERT_TRUE(m_state->executeString(
        "depth = 0\n"
        "hostile = setmetatable({}, { __index = function(t) depth = depth + 1 readField(t) return 1 end })",
        0));
    dbg::PrintCapture capture;
    EXPECT_EQ(eval("readField(hostile)"), "true");
    EXPECT_EQ(eval("depth"), "200");
    EXPECT_TRUE(capture.contains("calls into scripts nested more than 200 deep"));
    EXPECT_EQ(eval("6 * 7"), "42");
}

// Before the nesting limit, the native stack: a thread with a small stack runs a recursion that
// the limit alone would let through, and gets an error instead of a crash.
TEST_F(ScriptLimiterTest, NestingStopsBeforeTheNativeStackRunsOut) {
    limit(10.0, 0, 1000000);
    struct Run {
        engine::lua::LuaState* state;
        bool ran = true;
        std::string error;
    } run{m_state.get()};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{2} << 20), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* p) -> void* {
                      auto& r = *static_cast<Run*>(p);
                      r.ran = r.state->executeString(
                          "local function g() return (string.gsub('a', 'a', g)) end g()", 0);
                      r.error = r.state->lastError();
                      return nullptr;
                  },
                  &run),
              0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_FALSE(run.ran);
    EXPECT_NE(run.error.find("string.gsub: C stack overflow"), std::string::npos) << run.error;
    EXPECT_EQ(eval("6 * 7"), "42");
}

}  // namespace
