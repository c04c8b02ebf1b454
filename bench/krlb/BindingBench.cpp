// The cost of the binding library against the same operations written with the plain Lua C API as a
// careful author would write them: a member call (of a class with methods only, and of one with a
// property too), a free function, a property read, a property whose value is an object, a returned
// object and native code calling a script function and taking its result, with the JIT on and off.
//
// Each benchmark runs its bound and its plain loop in turns (the order swapping every round), so
// that both see the same machine, and reports the time of each per operation and their ratio
// ("ratio", bound / plain). Every loop checks its results: a loop whose sum is wrong fails the run.
// The plain side holds exactly what a hand-written binding holds: a pointer userdata for an object
// it does not own, a value userdata without a finaliser for a value that needs none, metatables
// kept as upvalues.
//
// The liveness check of objects that can be destroyed under scripts (engine::LifeTracked) is
// measured the same way: a member call and a returned pointer of a tracked object against the
// plain forms.

#include <cstring>
#include <new>
#include <string>
#include <tuple>

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "bench/support/ScriptLoops.h"
#include "engine/core/LifeTracked.h"
#include "krlb/Krlb.h"

namespace {

struct Counter {
    double value = 1;
    [[nodiscard]] double get() const { return value; }
};

// A class with methods only, as the plain side's method-call class is.
struct Meter {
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

// An object with a property whose value is an object of a bound class, copied out.
struct Body {
    Vec centre{1, 2};
};

Vec centreOf(const Body& b) {
    return b.centre;
}

Counter g_counter;
Meter g_meter;
Body g_body;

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
int plainMethodGet(lua_State* L) {
    const Counter* const c = *static_cast<Counter**>(luaL_checkudata(L, 1, "PlainCounterMethods"));
    lua_pushnumber(L, c->get());
    return 1;
}

int plainGet(lua_State* L) {
    const Counter* const c = *static_cast<Counter**>(luaL_checkudata(L, 1, "PlainCounter"));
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
    lua_pushnumber(L, add(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

int plainVecIndex(lua_State* L) {
    const Vec* const v = static_cast<Vec*>(luaL_checkudata(L, 1, "PlainVec"));
    const char* const key = lua_tostring(L, 2);
    if (key != nullptr && std::strcmp(key, "x") == 0) {
        lua_pushnumber(L, v->x);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// The metatable of the Vec values it makes is upvalue 1.
int plainBodyIndex(lua_State* L) {
    const Body* const b = *static_cast<Body**>(luaL_checkudata(L, 1, "PlainBody"));
    const char* const key = lua_tostring(L, 2);
    if (key != nullptr && std::strcmp(key, "centre") == 0) {
        new (lua_newuserdata(L, sizeof(Vec))) Vec(b->centre);
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_setmetatable(L, -2);
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// Vec is trivially destructible: its userdata needs no finaliser. The metatable is upvalue 1.
int plainMakeVec(lua_State* L) {
    const auto x = static_cast<float>(luaL_checknumber(L, 1));
    const auto y = static_cast<float>(luaL_checknumber(L, 2));
    new (lua_newuserdata(L, sizeof(Vec))) Vec(x, y);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

// A pointer userdata of an object the script does not own; the metatable is upvalue 1.
int plainCounterObject(lua_State* L) {
    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = counterObject();
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_setmetatable(L, -2);
    return 1;
}

void pushWithMetatable(lua_State* L, lua_CFunction f, const char* metatable) {
    luaL_getmetatable(L, metatable);
    lua_pushcclosure(L, f, 1);
}

lua_State* makeState(bool jit) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    (void)krlb::setTraceCompiler(L, jit);

    // Bound.
    {
        const krlb::Scope root(krlb::globals(L));
        krlb::defineClass<Counter>(root, "Counter")
            .method<&Counter::get>("get")
            .property<&Counter::value>("value");
        krlb::defineClass<Meter>(root, "Meter").method<&Meter::get>("get");
        krlb::defineClass<Vec>(root, "Vec").property<&Vec::x>("x");
        krlb::defineClass<Body>(root, "Body").readOnly<&centreOf>("centre");
        krlb::defineClass<LiveCounter>(root, "LiveCounter").method<&LiveCounter::get>("get");
        root.defStatic("counterObject", krlb::wrap<&counterObject>);
        root.defStatic("liveObject", krlb::wrap<&liveObject>);
        root.defStatic("add", krlb::wrap<&add>);
        root.defStatic("makeVec", krlb::wrap<&makeVec>);
        krlb::push(L, &g_counter);
        lua_setglobal(L, "bound");
        krlb::push(L, &g_meter);
        lua_setglobal(L, "meter");
        krlb::push(L, &g_live_counter);
        lua_setglobal(L, "live");
        krlb::push(L, &g_body);
        lua_setglobal(L, "body");
    }

    // Plain.
    luaL_newmetatable(L, "PlainCounter");  // a property and a method: __index is a function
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
    lua_pushcfunction(L, plainVecIndex);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    luaL_newmetatable(L, "PlainBody");
    pushWithMetatable(L, plainBodyIndex, "PlainVec");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    *static_cast<Body**>(lua_newuserdata(L, sizeof(Body*))) = &g_body;
    luaL_getmetatable(L, "PlainBody");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plainBody");
    lua_register(L, "plainAdd", plainAdd);
    pushWithMetatable(L, plainMakeVec, "PlainVec");
    lua_setglobal(L, "plainMakeVec");
    pushWithMetatable(L, plainCounterObject, "PlainCounter");
    lua_setglobal(L, "plainCounterObject");
    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = &g_counter;
    luaL_getmetatable(L, "PlainCounter");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plain");
    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = &g_counter;
    luaL_getmetatable(L, "PlainCounterMethods");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plainMethods");
    return L;
}

constexpr int kOps = 1000;

void compareLoops(benchmark::State& state, const std::string& bound, const std::string& plain,
                  double expected) {
    lua_State* L = makeState(state.range(0) != 0);
    kr::bench::compareLoops(state, L, bound, plain, kOps, expected);
    lua_close(L);
}

double sumOfCounts(double plus) {
    return kOps * (kOps + 1) / 2.0 + plus * kOps;
}

// A class with methods only, then one that also has a property (whose reads need a function).
void BM_MemberCall(benchmark::State& s) {
    compareLoops(s, "s = s + meter:get()", "s = s + plainMethods:get()", kOps);
}
void BM_MemberCallWithProperties(benchmark::State& s) {
    compareLoops(s, "s = s + bound:get()", "s = s + plain:get()", kOps);
}
void BM_FreeFunction(benchmark::State& s) {
    compareLoops(s, "s = s + add(i, 2)", "s = s + plainAdd(i, 2)", sumOfCounts(2));
}
void BM_PropertyRead(benchmark::State& s) {
    compareLoops(s, "s = s + bound.value", "s = s + plain.value", kOps);
}
// A property whose value is a new object, and a field of that object.
void BM_PropertyReturningObject(benchmark::State& s) {
    compareLoops(s, "s = s + body.centre.x", "s = s + plainBody.centre.x", kOps);
}
// The object's field is read once at the end, so that the row measures making the object.
void BM_ReturnedObject(benchmark::State& s) {
    compareLoops(s, "local v = makeVec(i, 2) if i == " + std::to_string(kOps) + " then s = v.x end",
                 "local v = plainMakeVec(i, 2) if i == " + std::to_string(kOps) + " then s = v.x end", kOps);
}
void BM_ReturnedPointer(benchmark::State& s) {
    compareLoops(s, "if counterObject() then s = s + 1 end", "if plainCounterObject() then s = s + 1 end",
                 kOps);
}
void BM_TrackedMemberCall(benchmark::State& s) {
    compareLoops(s, "s = s + live:get()", "s = s + plainMethods:get()", kOps);
}
void BM_TrackedReturnedPointer(benchmark::State& s) {
    compareLoops(s, "if liveObject() then s = s + 1 end", "if plainCounterObject() then s = s + 1 end", kOps);
}

// Native code calls a script function kOps times and takes its result.
void BM_NativeCallingScript(benchmark::State& state) {
    lua_State* L = makeState(state.range(0) != 0);
    if (luaL_dostring(L, "function scripted(a, b) return a + b end") != 0) {
        state.SkipWithError("the script did not compile");
        lua_close(L);
        return;
    }
    lua_getglobal(L, "scripted");
    const krlb::Function function = krlb::Function::fromStack(L, -1);
    lua_pop(L, 1);
    // Both sides fetch the function from one registry slot: whether a slot falls in the registry's
    // array part or its hash part costs more than the binding does, and where the next free slot
    // falls depends on every reference made before.
    const int plainRef = function.ref();
    const double expected = sumOfCounts(2);
    kr::bench::compareBoundAndPlain(
        state, kOps,
        [&] {
            double sum = 0;
            for (int i = 1; i <= kOps; ++i) {
                double result = 0;
                if (!function.call(std::tie(result), i, 2)) {
                    return false;
                }
                sum += result;
            }
            return sum == expected;
        },
        [&] {
            double sum = 0;
            for (int i = 1; i <= kOps; ++i) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, plainRef);
                lua_pushinteger(L, i);
                lua_pushnumber(L, 2);
                if (lua_pcall(L, 2, 1, 0) != 0 || lua_isnumber(L, -1) == 0) {
                    lua_pop(L, 1);
                    return false;
                }
                sum += lua_tonumber(L, -1);
                lua_pop(L, 1);
            }
            return sum == expected;
        });
    lua_close(L);
}

// The same calls with the result dropped on both sides: the function called for its effect, as
// frame callbacks are. The script sums into a global, which the loops read at the end.
void BM_NativeCallingScriptForEffect(benchmark::State& state) {
    lua_State* L = makeState(state.range(0) != 0);
    if (luaL_dostring(L, "total = 0 function scripted(a, b) total = total + a + b end") != 0) {
        state.SkipWithError("the script did not compile");
        lua_close(L);
        return;
    }
    lua_getglobal(L, "scripted");
    const krlb::Function function = krlb::Function::fromStack(L, -1);
    lua_pop(L, 1);
    const int plainRef = function.ref();
    const double expected = sumOfCounts(2);
    // The total the loop added, the global reset for the next loop.
    const auto total = [L] {
        lua_getglobal(L, "total");
        const double sum = lua_tonumber(L, -1);
        lua_pop(L, 1);
        lua_pushnumber(L, 0);
        lua_setglobal(L, "total");
        return sum;
    };
    kr::bench::compareBoundAndPlain(
        state, kOps,
        [&] {
            for (int i = 1; i <= kOps; ++i) {
                if (!function(i, 2)) {
                    return false;
                }
            }
            return total() == expected;
        },
        [&] {
            for (int i = 1; i <= kOps; ++i) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, plainRef);
                lua_pushinteger(L, i);
                lua_pushnumber(L, 2);
                if (lua_pcall(L, 2, 0, 0) != 0) {
                    lua_pop(L, 1);
                    return false;
                }
            }
            return total() == expected;
        });
    lua_close(L);
}

}  // namespace

// Interference from other work only ever adds time: each benchmark repeats, and the median of its
// repetitions is the figure to read.
#define KR_BINDING_BENCHMARK(name) \
    BENCHMARK(name)->ArgName("jit")->Arg(1)->Arg(0)->Repetitions(5)->MinTime(0.05)->ReportAggregatesOnly(true)

KR_BINDING_BENCHMARK(BM_MemberCall);
KR_BINDING_BENCHMARK(BM_MemberCallWithProperties);
KR_BINDING_BENCHMARK(BM_FreeFunction);
KR_BINDING_BENCHMARK(BM_PropertyRead);
KR_BINDING_BENCHMARK(BM_PropertyReturningObject);
KR_BINDING_BENCHMARK(BM_ReturnedObject);
KR_BINDING_BENCHMARK(BM_NativeCallingScript);
KR_BINDING_BENCHMARK(BM_NativeCallingScriptForEffect);
KR_BINDING_BENCHMARK(BM_ReturnedPointer);
KR_BINDING_BENCHMARK(BM_TrackedMemberCall);
KR_BINDING_BENCHMARK(BM_TrackedReturnedPointer);
