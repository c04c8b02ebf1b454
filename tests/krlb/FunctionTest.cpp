#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "krlb/ClassBinder.h"
#include "krlb/Function.h"
#include "krlb/Key.h"
#include "tests/krlb/ScriptFixture.h"

namespace {

struct Probe {
    int id = 0;
};

krlb::Function g_handler;
int invokeHandler(lua_State*) {
    lua_pushboolean(g_handler.state(), g_handler() ? 1 : 0);
    return 1;
}

class FunctionTest : public kr::test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        const krlb::Scope root(krlb::globals(L));
        krlb::defineClass<Probe>(root, "Probe").property<&Probe::id>("id");
        root.defStatic("invokeHandler", &invokeHandler);
    }

    void TearDown() override {
        g_handler = krlb::Function();
        ScriptFixture::TearDown();
    }

    krlb::Function global(const char* name) {
        lua_getglobal(L, name);
        krlb::Function f = krlb::Function::fromStack(L, -1);
        lua_pop(L, 1);
        return f;
    }
};

TEST_F(FunctionTest, CallsWithConvertedArguments) {
    ASSERT_EQ(run("function record(...) got = table.concat({ ... }, ',') end "
                  "function seeProbe(p, t) got = p.id .. t.k end"),
              "");
    EXPECT_TRUE(global("record")(1, 2.5, "three", "yes", std::string("s")));
    EXPECT_EQ(eval("return got"), "1,2.5,three,yes,s");

    Probe probe{7};
    krlb::Ref table(L);
    table.set("k", "x");
    EXPECT_TRUE(global("seeProbe")(&probe, table));
    EXPECT_EQ(eval("return got"), "7x");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(FunctionTest, CallsTakeTheirResults) {
    ASSERT_EQ(run("function pair(a, b) return a + b, tostring(a) .. b end "
                  "function probe(p) return p end function none() end function boom() error('x') end"),
              "");
    double sum = 0;
    std::string text;
    EXPECT_TRUE(global("pair").call(std::tie(sum, text), 2, 3.5));
    EXPECT_EQ(sum, 5.5);
    EXPECT_EQ(text, "23.5");
    Probe probe{5};
    Probe source{8};
    EXPECT_TRUE(global("probe").call(std::tie(probe), &source));
    EXPECT_EQ(probe.id, 8);
    // A missing or mistyped result, or an error, leaves every out as it was.
    const struct { const char* function; } failing[] = {{"none"}, {"probe"}, {"boom"}};
    for (const auto& c : failing) {
        sum = 9;
        text = "kept";
        EXPECT_FALSE(global(c.function).call(std::tie(sum, text), 1, 2)) << c.function;
        EXPECT_EQ(sum, 9) << c.function;
        EXPECT_EQ(text, "kept") << c.function;
    }
    EXPECT_FALSE(krlb::Function().call(std::tie(sum)));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(FunctionTest, ErrorsGoToTheCallbackOnceAndReturnFalse) {
    ASSERT_EQ(run("function boom() error('exploded') end"), "");
    lua_pushinteger(L, 99);  // the caller's values stay as they were
    EXPECT_FALSE(global("boom")());
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    // No function is running: the bare message, which already has its position.
    EXPECT_EQ(s_scriptErrors[0], "test:1: exploded");
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 99);
}

TEST_F(FunctionTest, ErrorsWhileANativeFunctionRunsCarryItsPosition) {
    ASSERT_EQ(run("function boom() error('exploded', 0) end"), "");
    g_handler = global("boom");
    EXPECT_EQ(eval("return invokeHandler()"), "false");
    ASSERT_EQ(s_scriptErrors.size(), 1U);
    EXPECT_EQ(s_scriptErrors[0], "[C]:-1: exploded");
}

TEST_F(FunctionTest, NonTextErrorsReportAnEmptyText) {
    ASSERT_EQ(run("function boom() error({}) end"), "");
    EXPECT_FALSE(global("boom")());
    EXPECT_EQ(s_scriptErrors, std::vector<std::string>{""});
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(FunctionTest, EmptyFunctionsDoNothing) {
    const krlb::Function empty;
    EXPECT_FALSE(empty());
    EXPECT_FALSE(empty(1, 2));
    EXPECT_FALSE(empty.invoke(0));
    EXPECT_TRUE(global("missing").empty());
    ASSERT_EQ(run("notAFunction = {}"), "");
    EXPECT_TRUE(global("notAFunction").empty());
}

TEST_F(FunctionTest, InvokeWithPushedArguments) {
    ASSERT_EQ(run("function add(a, b) sum = a + b end"), "");
    const krlb::Function add = global("add");
    add.push(L);
    lua_pushnumber(L, 2);
    lua_pushnumber(L, 3);
    EXPECT_TRUE(add.invoke(2));
    EXPECT_EQ(eval("return sum"), "5");
    EXPECT_TRUE(add == global("add"));
}

// A function remembers between calls that its VM lives; closing the VM (either way) must end that,
// also for its copies, and a VM made afterwards, which may take the closed one's memory, is never
// called through them.
TEST_F(FunctionTest, FunctionsThatHaveCalledAreRefusedOnceTheirVmCloses) {
    const char* const counter = "calls = 0 function count() calls = calls + 1 return calls end";
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "krlb::closeState" : "lua_close");
        ASSERT_EQ(run(counter), "");
        const krlb::Function f = global("count");
        EXPECT_TRUE(f());
        int calls = 0;
        EXPECT_TRUE(f.call(std::tie(calls)));
        EXPECT_EQ(calls, 2);
        const krlb::Function copy = f;
        EXPECT_TRUE(copy());
        krlb::Function source = f;
        EXPECT_TRUE(source());
        const krlb::Function moved = std::move(source);
        EXPECT_TRUE(moved());
        // What was moved from is empty, whatever it knew before.
        EXPECT_FALSE(source());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        EXPECT_EQ(eval("return calls"), "5");
        if (explicitly) {
            krlb::closeState(L);
            L = nullptr;
        } else {
            closeState();
        }

        L = luaL_newstate();
        luaL_openlibs(L);
        ASSERT_EQ(run(counter), "");
        for (const krlb::Function* held : {&f, &copy, &moved}) {
            EXPECT_FALSE((*held)());
            EXPECT_FALSE((*held)(1, 2));
            EXPECT_FALSE(held->call(std::tie(calls)));
            EXPECT_TRUE(held->empty());
        }
        EXPECT_EQ(eval("return calls"), "0");
        EXPECT_TRUE(s_scriptErrors.empty());
    }
}

// A function given another VM's function calls that VM from then on, however it was given.
TEST_F(FunctionTest, AssignedFunctionsCallTheVmOfTheirNewValue) {
    ASSERT_EQ(run("function where() return 'first' end"), "");
    lua_State* const other = luaL_newstate();
    luaL_openlibs(other);
    ASSERT_EQ(kr::test::runChunk(other, "function where() return 'second' end"), "");
    lua_getglobal(other, "where");
    const krlb::Function second = krlb::Function::fromStack(other, -1);
    lua_pop(other, 1);
    for (const bool byMove : {false, true}) {
        SCOPED_TRACE(byMove ? "moved" : "copied");
        krlb::Function f = global("where");
        std::string answer;
        ASSERT_TRUE(f.call(std::tie(answer)));
        EXPECT_EQ(answer, "first");
        ASSERT_TRUE(second.call(std::tie(answer)));
        if (byMove) {
            krlb::Function given = second;
            f = std::move(given);
            EXPECT_FALSE(given());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        } else {
            f = second;
        }
        ASSERT_TRUE(f.call(std::tie(answer)));
        EXPECT_EQ(answer, "second");
        f = krlb::Function();
        EXPECT_FALSE(f());
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(lua_gettop(other), 0);
    EXPECT_TRUE(s_scriptErrors.empty());
    krlb::closeState(other);
}

TEST(FormatError, WithoutARunningFunctionTheMessageStays) {
    lua_State* L = luaL_newstate();
    lua_pushstring(L, "plain");
    EXPECT_STREQ(krlb::formatError(L), "plain");
    EXPECT_EQ(lua_gettop(L), 1);
    lua_pushnumber(L, 3);
    EXPECT_STREQ(krlb::formatError(L), "3");
    lua_pushboolean(L, 1);
    EXPECT_STREQ(krlb::formatError(L), "");
    lua_close(L);
}

}  // namespace
