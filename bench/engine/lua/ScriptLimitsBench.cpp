// What holding scripts to their limits costs, against the plain Lua C API in the same run: a native
// read of a script table's field (protected, as krlb::Ref reads it, in the script state with its
// limiter), a call of a script function from native code (through the limiter's enter and leave),
// and the sandbox's pattern functions against the VM's own. Compare the times of a pair.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "engine/lua/LuaState.h"
#include "krlb/Function.h"
#include "krlb/Ref.h"

namespace {

constexpr char kSetup[] =
    "sprite = { x = 1, y = 2, size = 3 }\n"
    "function place(s, i) s.x = i end\n"
    "subject = string.rep('name = value; ', 8)\n"
    "function scan() local n = 0 for k, v in subject:gmatch('(%w+) = (%w+)') do n = n + 1 end return n end\n";

// A bare VM with the VM's own libraries.
lua_State* plainVm() {
    lua_State* const L = luaL_newstate();
    luaL_openlibs(L);
    (void)luaL_dostring(L, kSetup);
    return L;
}

std::unique_ptr<engine::lua::LuaState> limitedState() {
    auto state = engine::lua::LuaState::create();
    (void)state->initialize(false);
    (void)state->executeString(kSetup, 0);
    return state;
}

krlb::Ref global(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    krlb::Ref ref = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    return ref;
}

void BM_FieldRead_Plain(benchmark::State& run) {
    lua_State* const L = plainVm();
    lua_getglobal(L, "sprite");
    for (auto _ : run) {
        lua_getfield(L, -1, "x");
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
}

void BM_FieldRead_Protected(benchmark::State& run) {
    const auto state = limitedState();
    const krlb::Ref sprite = global(state->state(), "sprite");
    for (auto _ : run) {
        double x = 0;
        benchmark::DoNotOptimize(sprite.get(x, "x"));
        benchmark::DoNotOptimize(x);
    }
}

void BM_Call_Plain(benchmark::State& run) {
    lua_State* const L = plainVm();
    lua_getglobal(L, "sprite");
    int i = 0;
    for (auto _ : run) {
        lua_getglobal(L, "place");
        lua_pushvalue(L, 1);
        lua_pushinteger(L, ++i);
        benchmark::DoNotOptimize(lua_pcall(L, 2, 0, 0));
    }
    lua_close(L);
}

void BM_Call_Limited(benchmark::State& run) {
    const auto state = limitedState();
    lua_State* const L = state->state();
    const krlb::Ref sprite = global(L, "sprite");
    lua_getglobal(L, "place");
    const krlb::Function place = krlb::Function::fromStack(L, -1);
    lua_pop(L, 1);
    int i = 0;
    for (auto _ : run) {
        benchmark::DoNotOptimize(place(sprite, ++i));
    }
}

void scan(benchmark::State& run, lua_State* L) {
    for (auto _ : run) {
        lua_getglobal(L, "scan");
        benchmark::DoNotOptimize(lua_pcall(L, 0, 1, 0));
        lua_pop(L, 1);
    }
}

void BM_Patterns_Vm(benchmark::State& run) {
    lua_State* const L = plainVm();
    scan(run, L);
    lua_close(L);
}

void BM_Patterns_Sandbox(benchmark::State& run) {
    const auto state = limitedState();
    scan(run, state->state());
}

}  // namespace

BENCHMARK(BM_FieldRead_Plain);
BENCHMARK(BM_FieldRead_Protected);
BENCHMARK(BM_Call_Plain);
BENCHMARK(BM_Call_Limited);
BENCHMARK(BM_Patterns_Vm);
BENCHMARK(BM_Patterns_Sandbox);
