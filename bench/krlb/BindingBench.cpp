// The cost of the binding library against the same operations written with the plain Lua C API:
// a member call, a free function, a property read and a returned object. Each pair runs the same
// script loop; compare the times of a pair (bound / plain) for the overhead.
//
// The liveness check of objects that can be destroyed under scripts (engine::LifeTracked) is
// measured against the same operations on an object without one: a member call and a returned
// pointer (compare *_Tracked with the untracked *_Bound row).

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "engine/core/LifeTracked.h"
#include "krlb/Krlb.h"

namespace {

struct Counter {
    double value = 1;
    [[nodiscard]] double get() const { return value; }
};

struct Vec {
    float x = 0;
    float y = 0;
    Vec() = default;
    Vec(float x_, float y_) : x(x_), y(y_) {}
};

double add(double a, double b) {
    return a + b;
}
Vec makeVec(float x, float y) {
    return {x, y};
}

Counter g_counter;

struct LiveCounter : engine::LifeTracked {
    double value = 1;
    [[nodiscard]] double get() const { return value; }
};

LiveCounter g_live_counter;

Counter* counterObject() {
    return &g_counter;
}
LiveCounter* liveObject() {
    return &g_live_counter;
}

// The plain versions: a userdata holding a pointer, checked with luaL_checkudata.
int plainGet(lua_State* L) {
    const Counter* const c = *static_cast<Counter**>(luaL_checkudata(L, 1, "PlainCounter"));
    lua_pushnumber(L, c->get());
    return 1;
}

int plainMethodGet(lua_State* L) {
    const Counter* const c = *static_cast<Counter**>(luaL_checkudata(L, 1, "PlainCounterMethods"));
    lua_pushnumber(L, c->get());
    return 1;
}

int plainIndex(lua_State* L) {
    const Counter* const c = *static_cast<Counter**>(luaL_checkudata(L, 1, "PlainCounter"));
    const char* const key = lua_tostring(L, 2);
    if (key != nullptr && std::strcmp(key, "value") == 0) {
        lua_pushnumber(L, c->value);
        return 1;
    }
    lua_getmetatable(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

int plainAdd(lua_State* L) {
    lua_pushnumber(L, add(lua_tonumber(L, 1), lua_tonumber(L, 2)));
    return 1;
}

int plainVecGc(lua_State* L) {
    static_cast<Vec*>(luaL_checkudata(L, 1, "PlainVec"))->~Vec();
    return 0;
}

int plainMakeVec(lua_State* L) {
    const auto x = static_cast<float>(lua_tonumber(L, 1));
    const auto y = static_cast<float>(lua_tonumber(L, 2));
    new (lua_newuserdata(L, sizeof(Vec))) Vec(x, y);
    luaL_getmetatable(L, "PlainVec");
    lua_setmetatable(L, -2);
    return 1;
}

lua_State* makeState(bool jit) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | (jit ? LUAJIT_MODE_ON : LUAJIT_MODE_OFF));

    // Bound.
    {
        const krlb::Scope root(krlb::globals(L));
        krlb::defineClass<Counter>(root, "Counter")
            .method<&Counter::get>("get")
            .property<&Counter::value>("value");
        krlb::defineClass<Vec>(root, "Vec").property<&Vec::x>("x");
        krlb::defineClass<LiveCounter>(root, "LiveCounter").method<&LiveCounter::get>("get");
        root.defStatic("counterObject", krlb::wrap<&counterObject>);
        root.defStatic("liveObject", krlb::wrap<&liveObject>);
        root.defStatic("add", krlb::wrap<&add>);
        root.defStatic("makeVec", krlb::wrap<&makeVec>);
        krlb::push(L, &g_counter);
        lua_setglobal(L, "bound");
        krlb::push(L, &g_live_counter);
        lua_setglobal(L, "live");
    }

    // Plain.
    luaL_newmetatable(L, "PlainCounter");
    lua_pushcfunction(L, plainIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, plainGet);
    lua_setfield(L, -2, "get");
    lua_pop(L, 1);
    luaL_newmetatable(L, "PlainCounterMethods");  // methods only: __index is the table itself
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, plainMethodGet);
    lua_setfield(L, -2, "get");
    lua_pop(L, 1);
    luaL_newmetatable(L, "PlainVec");
    lua_pushcfunction(L, plainVecGc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_register(L, "plainAdd", plainAdd);
    lua_register(L, "plainMakeVec", plainMakeVec);
    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = &g_counter;
    luaL_getmetatable(L, "PlainCounter");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plain");
    // For the method call the plain object's metatable is the method table, the fastest plain form.
    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = &g_counter;
    luaL_getmetatable(L, "PlainCounterMethods");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plainMethods");
    return L;
}

constexpr int kOps = 1000;

void runLoop(benchmark::State& state, const std::string& body, bool jit = true) {
    lua_State* L = makeState(jit);
    const std::string code =
        "return function() for i = 1, " + std::to_string(kOps) + " do " + body + " end end";
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kOps);
    luaL_unref(L, LUA_REGISTRYINDEX, loop);
    lua_close(L);
}

void BM_MemberCall_Bound(benchmark::State& s) {
    runLoop(s, "local v = bound:get()");
}
void BM_MemberCall_Plain(benchmark::State& s) {
    runLoop(s, "local v = plainMethods:get()");
}
void BM_MemberCall_Bound_Interpreter(benchmark::State& s) {
    runLoop(s, "local v = bound:get()", false);
}
void BM_MemberCall_Plain_Interpreter(benchmark::State& s) {
    runLoop(s, "local v = plainMethods:get()", false);
}
void BM_MemberCall_Tracked(benchmark::State& s) {
    runLoop(s, "local v = live:get()");
}
void BM_MemberCall_Tracked_Interpreter(benchmark::State& s) {
    runLoop(s, "local v = live:get()", false);
}
void BM_ReturnedPointer_Bound(benchmark::State& s) {
    runLoop(s, "local v = counterObject()");
}
void BM_ReturnedPointer_Tracked(benchmark::State& s) {
    runLoop(s, "local v = liveObject()");
}
void BM_FreeFunction_Bound(benchmark::State& s) {
    runLoop(s, "local v = add(i, 2)");
}
void BM_FreeFunction_Plain(benchmark::State& s) {
    runLoop(s, "local v = plainAdd(i, 2)");
}
void BM_PropertyRead_Bound(benchmark::State& s) {
    runLoop(s, "local v = bound.value");
}
void BM_PropertyRead_Plain(benchmark::State& s) {
    runLoop(s, "local v = plain.value");
}
void BM_ReturnedObject_Bound(benchmark::State& s) {
    runLoop(s, "local v = makeVec(i, 2)");
}
void BM_ReturnedObject_Plain(benchmark::State& s) {
    runLoop(s, "local v = plainMakeVec(i, 2)");
}

}  // namespace

// Interference from other work only ever adds time, so each benchmark repeats and also reports
// its fastest run; compare the "_min" rows of a pair.
#define KR_BINDING_BENCHMARK(name)                                      \
    BENCHMARK(name)->Repetitions(10)->MinTime(0.05)->ComputeStatistics( \
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })

KR_BINDING_BENCHMARK(BM_MemberCall_Bound);
KR_BINDING_BENCHMARK(BM_MemberCall_Plain);
KR_BINDING_BENCHMARK(BM_MemberCall_Bound_Interpreter);
KR_BINDING_BENCHMARK(BM_MemberCall_Plain_Interpreter);
KR_BINDING_BENCHMARK(BM_MemberCall_Tracked);
KR_BINDING_BENCHMARK(BM_MemberCall_Tracked_Interpreter);
KR_BINDING_BENCHMARK(BM_ReturnedPointer_Bound);
KR_BINDING_BENCHMARK(BM_ReturnedPointer_Tracked);
KR_BINDING_BENCHMARK(BM_FreeFunction_Bound);
KR_BINDING_BENCHMARK(BM_FreeFunction_Plain);
KR_BINDING_BENCHMARK(BM_PropertyRead_Bound);
KR_BINDING_BENCHMARK(BM_PropertyRead_Plain);
KR_BINDING_BENCHMARK(BM_ReturnedObject_Bound);
KR_BINDING_BENCHMARK(BM_ReturnedObject_Plain);
