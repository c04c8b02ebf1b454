// What scripts pay for the entity core's objects against the same operations written with the plain
// Lua C API: asking a game object for a component, reading a property of a component held across
// calls, and making a task, with the JIT on and off.
//
// The plain side does the same native work (the handle resolved, the component looked up, the task
// made) and holds what a hand-written binding without any liveness holds: a pointer userdata for a
// component, a userdata with a finaliser for a task it owns. Each benchmark runs its bound and its
// plain loop in turns (the order swapping every round) and reports both per operation and their
// ratio ("ratio", bound / plain); a loop whose sum is wrong fails the run.

#include <cstring>
#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench/support/ScriptLoops.h"
#include "engine/hydra/GameObject.h"
#include "engine/hydra/GameObjectHandle.h"
#include "engine/hydra/HydraBindings.h"
#include "engine/hydra/SleepTask.h"
#include "engine/hydra/TimerComponent.h"
#include "engine/hydra/World.h"
#include "krlb/Krlb.h"

namespace {

using engine::hydra::Component;
using engine::hydra::GameObjectHandle;
using engine::hydra::SleepTask;
using engine::hydra::TimerComponent;

constexpr int kOps = 1000;

int plainGetComponent(lua_State* L) {
    const auto* const handle = static_cast<const GameObjectHandle*>(luaL_checkudata(L, 1, "PlainHandle"));
    const auto* const cls =
        *static_cast<const engine::casting::class_info**>(luaL_checkudata(L, 2, "PlainClass"));
    const engine::hydra::GameObject* const object = handle->get();
    Component* const component = object != nullptr ? object->getComponent(*cls) : nullptr;
    if (component == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    *static_cast<Component**>(lua_newuserdata(L, sizeof(Component*))) = component;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

int plainComponentIndex(lua_State* L) {
    const Component* const c = *static_cast<Component**>(luaL_checkudata(L, 1, "PlainComponent"));
    const char* const key = lua_tostring(L, 2);
    if (key != nullptr && std::strcmp(key, "id") == 0) {
        lua_pushnumber(L, c->id());
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int plainTaskGc(lua_State* L) {
    delete *static_cast<SleepTask**>(luaL_checkudata(L, 1, "PlainTask"));
    return 0;
}

int plainMakeTask(lua_State* L) {
    auto** const slot = static_cast<SleepTask**>(lua_newuserdata(L, sizeof(SleepTask*)));
    *slot = new SleepTask(static_cast<float>(luaL_checknumber(L, 2)));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

struct Scene {
    engine::hydra::World world;
    GameObjectHandle object;
    Component* timer = nullptr;

    Scene() {
        world.initialize();
        world.created();
        object = world.createGameObject();
        timer = object.get()->addComponent<TimerComponent>();
    }
};

lua_State* makeState(bool jit, const Scene& scene) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    (void)krlb::setTraceCompiler(L, jit);
    engine::hydra::registerBindings(L);
    krlb::push(L, scene.object);
    lua_setglobal(L, "o");
    (void)luaL_dostring(L, "cls = TimerComponent.class_info(); c = o:getComponent(cls)");

    luaL_newmetatable(L, "PlainHandle");
    lua_pop(L, 1);
    new (lua_newuserdata(L, sizeof(GameObjectHandle))) GameObjectHandle(scene.object);
    luaL_getmetatable(L, "PlainHandle");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "po");
    luaL_newmetatable(L, "PlainClass");
    lua_pop(L, 1);
    *static_cast<const engine::casting::class_info**>(lua_newuserdata(L, sizeof(void*))) =
        &TimerComponent::staticClassInfo();
    luaL_getmetatable(L, "PlainClass");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "pcls");
    luaL_newmetatable(L, "PlainComponent");
    lua_pushcfunction(L, plainComponentIndex);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    luaL_getmetatable(L, "PlainComponent");
    lua_pushcclosure(L, plainGetComponent, 1);
    lua_setglobal(L, "plainGetComponent");
    *static_cast<Component**>(lua_newuserdata(L, sizeof(Component*))) = scene.timer;
    luaL_getmetatable(L, "PlainComponent");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "pc");
    luaL_newmetatable(L, "PlainTask");
    lua_pushcfunction(L, plainTaskGc);
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    luaL_getmetatable(L, "PlainTask");
    lua_pushcclosure(L, plainMakeTask, 1);
    lua_setglobal(L, "plainMakeTask");
    return L;
}

// `expected` gives the sum both loops must return in `scene`.
void compareLoops(benchmark::State& state, const std::string& bound, const std::string& plain,
                  double (*expected)(const Scene& scene)) {
    const Scene scene;
    lua_State* L = makeState(state.range(0) != 0, scene);
    kr::bench::compareLoops(state, L, bound, plain, kOps, expected(scene));
    lua_close(L);
}

double once(const Scene& /*scene*/) {
    return kOps;
}

void BM_ComponentLookup(benchmark::State& s) {
    compareLoops(s, "if o:getComponent(cls) then s = s + 1 end",
                 "if plainGetComponent(po, pcls) then s = s + 1 end", &once);
}
// A component value kept across calls: each read finds out whether the component still exists.
void BM_HeldComponentRead(benchmark::State& s) {
    compareLoops(s, "s = s + c.id", "s = s + pc.id",
                 [](const Scene& scene) { return kOps * static_cast<double>(scene.timer->id()); });
}
void BM_TaskConstructor(benchmark::State& s) {
    compareLoops(s, "if SleepTask(1) then s = s + 1 end", "if plainMakeTask(nil, 1) then s = s + 1 end",
                 &once);
}

}  // namespace

// Interference from other work only ever adds time: each benchmark repeats, and the median of its
// repetitions is the figure to read.
#define KR_SCRIPT_API_BENCHMARK(name) \
    BENCHMARK(name)->ArgName("jit")->Arg(1)->Arg(0)->Repetitions(5)->MinTime(0.05)->ReportAggregatesOnly(true)

KR_SCRIPT_API_BENCHMARK(BM_ComponentLookup);
KR_SCRIPT_API_BENCHMARK(BM_HeldComponentRead);
KR_SCRIPT_API_BENCHMARK(BM_TaskConstructor);
