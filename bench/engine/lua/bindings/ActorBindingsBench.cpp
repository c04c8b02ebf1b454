// What a script pays for moving actors through their bound setters, against the same work written
// with the plain Lua C API: a script sets the location of each of 10,000 actors, from vectors made
// beforehand (the setter alone) and from a vector made for each call (as scripts usually write it),
// with the JIT on and off.
//
// The plain side holds what a hand-written binding without liveness holds: a pointer userdata per
// actor, whose "__newindex" is a native function that tests its object and its key, and a vector
// userdata without a finaliser. The bound side is the engine binding root's: tracked actor values,
// whose setters test the actor's life and both arguments' classes. Both sides run in turns (the
// order swapping every round) and report their time per actor and the ratio ("ratio", bound /
// plain); each round checks that the last actor was moved where its side put it.

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench/support/Alternating.h"
#include "engine/lua/ValueTypeBindings.h"
#include "engine/lua/bindings/EngineBindings.h"
#include "engine/math/Vector3.h"
#include "engine/scene/ActorBase.h"
#include "krlb/Krlb.h"

namespace {

constexpr int kActors = 10000;

int plainVectorNew(lua_State* L) {
    const auto x = static_cast<float>(luaL_checknumber(L, 1));
    const auto y = static_cast<float>(luaL_checknumber(L, 2));
    const auto z = static_cast<float>(luaL_checknumber(L, 3));
    new (lua_newuserdata(L, sizeof(Vector3<float>))) Vector3<float>(x, y, z);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

int plainActorNewindex(lua_State* L) {
    auto* const actor = *static_cast<engine::ActorBase**>(luaL_checkudata(L, 1, "PlainActor"));
    const char* const key = lua_tostring(L, 2);
    if (key != nullptr && std::strcmp(key, "location") == 0) {
        actor->setLocation(*static_cast<const Vector3<float>*>(luaL_checkudata(L, 3, "PlainVector")));
        return 0;
    }
    return luaL_error(L, "no property '%s'", key != nullptr ? key : "?");
}

struct Scene {
    std::unique_ptr<engine::ActorBase> root = std::make_unique<engine::ActorBase>();
    std::vector<engine::ActorBase*> actors;
    lua_State* L = nullptr;
    int bound = LUA_NOREF;
    int plain = LUA_NOREF;

    // Each body returns a function that moves every actor, as `actors[i]` (bound) or `plainActors[i]`
    // (plain).
    Scene(bool jit, const std::string& boundBody, const std::string& plainBody) {
        for (int i = 0; i < kActors; ++i) {
            actors.push_back(engine::ActorBase::spawn(root.get(), std::make_unique<engine::ActorBase>()));
        }
        L = luaL_newstate();
        luaL_openlibs(L);
        (void)krlb::setTraceCompiler(L, jit);
        engine::lua::registerValueTypeBindings(L);
        engine::lua::registerEngineBindings(L);

        luaL_newmetatable(L, "PlainVector");
        lua_pop(L, 1);
        luaL_getmetatable(L, "PlainVector");
        lua_pushcclosure(L, &plainVectorNew, 1);
        lua_setglobal(L, "plainVector");
        luaL_newmetatable(L, "PlainActor");
        lua_pushcfunction(L, &plainActorNewindex);
        lua_setfield(L, -2, "__newindex");
        lua_pop(L, 1);

        lua_createtable(L, kActors, 0);
        lua_createtable(L, kActors, 0);
        for (int i = 0; i < kActors; ++i) {
            krlb::push(L, actors[static_cast<std::size_t>(i)]);
            lua_rawseti(L, -3, i + 1);
            *static_cast<engine::ActorBase**>(lua_newuserdata(L, sizeof(engine::ActorBase*))) =
                actors[static_cast<std::size_t>(i)];
            luaL_getmetatable(L, "PlainActor");
            lua_setmetatable(L, -2);
            lua_rawseti(L, -2, i + 1);
        }
        lua_setglobal(L, "plainActors");
        lua_setglobal(L, "actors");
        bound = loop(boundBody);
        plain = loop(plainBody);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() {
        lua_close(L);
        root.reset();
    }

    [[nodiscard]] int loop(const std::string& body) const {
        const std::string code = "local n = " + std::to_string(kActors) + " " + body;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            lua_pop(L, 1);
            return LUA_NOREF;
        }
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }

    // Runs a loop and tells whether it moved the last actor to `y`.
    [[nodiscard]] bool run(int ref, float y) const {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 0, 0) != 0) {
            lua_pop(L, 1);
            return false;
        }
        return actors.back()->getLocation().y == y && actors.back()->getLocation().x == kActors;
    }
};

void compareMoves(benchmark::State& state, const std::string& bound, const std::string& plain) {
    const Scene scene(state.range(0) != 0, bound, plain);
    if (scene.bound == LUA_NOREF || scene.plain == LUA_NOREF) {
        state.SkipWithError("a loop did not compile");
        return;
    }
    bool right = true;
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state, [&] { right = scene.run(scene.bound, 2.0F) && right; },
        [&] { right = scene.run(scene.plain, 3.0F) && right; });
    if (!right) {
        state.SkipWithError("a loop did not move the actors where it should");
        return;
    }
    const double moves = static_cast<double>(state.iterations()) * kActors;
    state.counters["bound_ns"] = times.first * 1e9 / moves;
    state.counters["plain_ns"] = times.second * 1e9 / moves;
    state.counters["ratio"] = times.first / times.second;
}

// The setter alone: each side's vectors are made once.
void BM_ActorLocationSetter(benchmark::State& state) {
    compareMoves(state,
                 "local at = {} for i = 1, n do at[i] = v3f(i, 2, 0) end "
                 "return function() for i = 1, n do actors[i].location = at[i] end end",
                 "local at = {} for i = 1, n do at[i] = plainVector(i, 3, 0) end "
                 "return function() for i = 1, n do plainActors[i].location = at[i] end end");
}

// A vector made for each move, as scripts write it.
void BM_ActorMove(benchmark::State& state) {
    compareMoves(state, "return function() for i = 1, n do actors[i].location = v3f(i, 2, 0) end end",
                 "return function() for i = 1, n do plainActors[i].location = plainVector(i, 3, 0) end end");
}

}  // namespace

BENCHMARK(BM_ActorLocationSetter)
    ->ArgName("jit")
    ->Arg(1)
    ->Arg(0)
    ->Repetitions(5)
    ->MinTime(0.2)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ActorMove)
    ->ArgName("jit")
    ->Arg(1)
    ->Arg(0)
    ->Repetitions(5)
    ->MinTime(0.2)
    ->ReportAggregatesOnly(true);
