// What the script host relies on of the VM, checked against the VM the build links.

#include <cstdio>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>
#include <lua.hpp>
#include <pthread.h>

namespace {

static_assert(std::is_same_v<lua_Number, double>, "script numbers are the VM's doubles");
static_assert(LUA_REGISTRYINDEX == -10000 && LUA_ENVIRONINDEX == -10001 && LUA_GLOBALSINDEX == -10002);
static_assert(LUA_NOREF == -2 && LUA_REFNIL == -1);
static_assert(LUA_GCSTOP == 0 && LUA_GCRESTART == 1 && LUA_GCCOLLECT == 2 && LUA_GCSTEP == 5 &&
              LUA_GCSETPAUSE == 6 && LUA_GCSETSTEPMUL == 7);

class LuaVmTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override { lua_close(L); }

    void openBase() {
        lua_pushcfunction(L, luaopen_base);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
        lua_settop(L, 0);
    }

    lua_State* L = nullptr;
};

int prefixHandler(lua_State* L) {
    lua_pushstring(L, "handled: ");
    lua_insert(L, -2);
    lua_concat(L, 2);
    return 1;
}

TEST_F(LuaVmTest, LibrariesOpenAsProtectedNativeFunctions) {
    for (lua_CFunction open :
         {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopen_os, luaopen_package}) {
        lua_pushcfunction(L, open);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0);
    }
    lua_settop(L, 0);
    ASSERT_EQ(
        luaL_dostring(
            L, "return type(coroutine.create) .. type(string.format) .. type(os.time) .. type(require)"),
        0);
    EXPECT_STREQ(lua_tostring(L, -1), "functionfunctionfunctionfunction");
}

TEST_F(LuaVmTest, ProtectedCallsRunTheMessageHandlerWithTheErrorValue) {
    openBase();
    lua_pushcfunction(L, prefixHandler);
    const int handler = lua_gettop(L);
    ASSERT_EQ(luaL_loadstring(L, "error('bad thing', 0)"), 0);
    EXPECT_EQ(lua_pcall(L, 0, 0, handler), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "handled: bad thing");
    lua_pop(L, 1);

    ASSERT_EQ(luaL_loadstring(L, "return 1 + 1"), 0);
    EXPECT_EQ(lua_pcall(L, 0, 1, handler), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    lua_pop(L, 1);

    // Non-text error values pass through unchanged.
    ASSERT_EQ(luaL_loadstring(L, "error({ code = 7 })"), 0);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    lua_getfield(L, -1, "code");
    EXPECT_EQ(lua_tonumber(L, -1), 7);
    lua_settop(L, 0);
}

TEST_F(LuaVmTest, LoadingReportsSyntaxErrorsAndChunkNames) {
    EXPECT_EQ(luaL_loadstring(L, "return +"), LUA_ERRSYNTAX);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("unexpected symbol"), std::string::npos);
    lua_pop(L, 1);
    const struct {
        const char* chunkName;
        const char* shown;
    } cases[] = {{"=verbatim", "verbatim:1: boom"}, {"@scripts/a.lua", "scripts/a.lua:1: boom"}};
    openBase();
    for (const auto& c : cases) {
        const std::string code = "error('boom')";
        ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), c.chunkName), 0);
        EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
        EXPECT_STREQ(lua_tostring(L, -1), c.shown);
        lua_pop(L, 1);
    }
}

TEST_F(LuaVmTest, CollectorOperations) {
    openBase();
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 150), 200);  // returns the previous value
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 200), 150);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 300), 200);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 200), 300);

    lua_gc(L, LUA_GCCOLLECT, 0);
    const int base = lua_gc(L, LUA_GCCOUNT, 0);
    lua_gc(L, LUA_GCSTOP, 0);
    ASSERT_EQ(luaL_dostring(L, "for i = 1, 20000 do local t = { i } end"), 0);
    const int grown = lua_gc(L, LUA_GCCOUNT, 0);
    EXPECT_GT(grown, base + 500);  // nothing collected while stopped
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), base + 50);
    lua_gc(L, LUA_GCRESTART, 0);

    // Smallest steps finish a cycle eventually; 1 only says that a cycle ended.
    ASSERT_EQ(luaL_dostring(L, "for i = 1, 20000 do local t = { i } end"), 0);
    bool finished = false;
    for (int i = 0; i < 100000 && !finished; ++i) {
        finished = lua_gc(L, LUA_GCSTEP, 0) == 1;
    }
    EXPECT_TRUE(finished);
}

TEST_F(LuaVmTest, RegistryReferences) {
    lua_pushstring(L, "a");
    const int a = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushstring(L, "b");
    const int b = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_NE(a, b);
    EXPECT_GT(a, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, b);
    EXPECT_STREQ(lua_tostring(L, -1), "b");
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, a);
    lua_pushstring(L, "c");
    EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), a);  // freed slots are reused
    lua_pushnil(L);
    EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), LUA_REFNIL);
    luaL_unref(L, LUA_REGISTRYINDEX, LUA_NOREF);  // harmless
    EXPECT_EQ(lua_gettop(L), 0);
}

int inspectCaller(lua_State* L) {
    lua_Debug self{};
    lua_Debug caller{};
    if (lua_getstack(L, 0, &self) == 0 || lua_getinfo(L, "n", &self) == 0 ||
        lua_getstack(L, 1, &caller) == 0 || lua_getinfo(L, "Sln", &caller) == 0) {
        return luaL_error(L, "no stack information");
    }
    lua_pushfstring(L, "%s %s:%d", self.name != nullptr ? self.name : "?", caller.short_src,
                    caller.currentline);
    return 1;
}

TEST_F(LuaVmTest, StackInformationNamesSourceLineAndFunction) {
    lua_pushcfunction(L, inspectCaller);
    lua_setglobal(L, "inspect");
    const std::string code = "local x = 1\nlocal r = inspect()\nreturn r\n";
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=where"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), "inspect where:2");
    lua_pop(L, 1);
    lua_Debug none{};
    EXPECT_EQ(lua_getstack(L, 0, &none), 0);  // nothing runs
}

TEST_F(LuaVmTest, NumbersAndNumericStrings) {
    lua_pushstring(L, " 12.5 ");
    lua_pushstring(L, "0x10");
    lua_pushstring(L, "twelve");
    lua_newtable(L);
    EXPECT_TRUE(lua_isnumber(L, 1));
    EXPECT_EQ(lua_tonumber(L, 1), 12.5);
    EXPECT_EQ(lua_tonumber(L, 2), 16);
    EXPECT_FALSE(lua_isnumber(L, 3));
    EXPECT_EQ(lua_tonumber(L, 3), 0);
    EXPECT_EQ(lua_tonumber(L, 4), 0);
    EXPECT_EQ(lua_tonumber(L, 10), 0);  // no value
    EXPECT_STREQ(lua_typename(L, lua_type(L, 10)), "no value");
}

TEST_F(LuaVmTest, MetatablesLiveInTheRegistryByName) {
    EXPECT_EQ(luaL_newmetatable(L, "Thing"), 1);
    EXPECT_EQ(luaL_newmetatable(L, "Thing"), 0);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    luaL_getmetatable(L, "Thing");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_newuserdata(L, 8);
    lua_pushvalue(L, 1);
    lua_setmetatable(L, -2);
    ASSERT_EQ(lua_getmetatable(L, -1), 1);
    EXPECT_TRUE(lua_rawequal(L, -1, 1));
}

int panicked(lua_State* L) {
    std::fprintf(stderr, "panic: %s\n", lua_tostring(L, -1));
    return 0;
}

void* raiseUnprotected(void*) {
    lua_State* L = luaL_newstate();
    lua_atpanic(L, panicked);
    lua_pushstring(L, "unprotected");
    lua_error(L);
    return nullptr;
}

// Script errors unwind as C++ exceptions, so a catch-all handler on the way would take them; on a
// thread without one the error reaches the panic function and the VM ends the process.
TEST(LuaVmDeathTest, AnUnprotectedErrorReachesThePanicFunction) {
    EXPECT_EXIT(
        {
            pthread_t thread{};
            pthread_create(&thread, nullptr, &raiseUnprotected, nullptr);
            pthread_join(thread, nullptr);
        },
        ::testing::ExitedWithCode(1), "panic: unprotected");
}

}  // namespace
