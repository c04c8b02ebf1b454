#pragma once
// Script loops for benchmarks that time a bound API against a hand-written plain one doing the same
// work: each loop is a compiled script function of `ops` operations summing what they give, and the
// two run in turns, each first every other iteration, reporting nanoseconds an operation and their
// ratio.

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace kr::bench {

struct ScriptLoop {
    lua_State* L = nullptr;
    int ref = LUA_NOREF;

    ScriptLoop(lua_State* state, const std::string& body, int ops) : L(state) {
        const std::string code = "return function() local s = 0 for i = 1, " + std::to_string(ops) + " do " +
                                 body + " end return s end";
        if (luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0) {
            ref = luaL_ref(L, LUA_REGISTRYINDEX);
        } else {
            lua_pop(L, 1);
        }
    }

    [[nodiscard]] bool compiled() const { return ref != LUA_NOREF; }

    // Runs the loop once: whether it returned `expected`.
    [[nodiscard]] bool run(double expected) const {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (lua_pcall(L, 0, 1, 0) != 0) {
            lua_pop(L, 1);
            return false;
        }
        const double sum = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return sum == expected;
    }
};

// Runs `bound` and `plain` (each doing `ops` operations and answering whether its results were right)
// in turns and reports "bound_ns", "plain_ns" and "ratio"; a wrong result ends the benchmark with an
// error.
template <class Bound, class Plain>
void compareBoundAndPlain(benchmark::State& state, int ops, Bound&& bound, Plain&& plain) {
    using Clock = std::chrono::steady_clock;
    Clock::duration boundTime{};
    Clock::duration plainTime{};
    bool boundFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool runBound = (side == 0) == boundFirst;
            const Clock::time_point start = Clock::now();
            const bool ok = runBound ? bound() : plain();
            (runBound ? boundTime : plainTime) += Clock::now() - start;
            if (!ok) {
                state.SkipWithError(runBound ? "the bound loop gave a wrong result"
                                             : "the plain loop gave a wrong result");
                return;
            }
        }
        boundFirst = !boundFirst;
    }
    const double count = static_cast<double>(state.iterations()) * ops;
    const double boundNs = std::chrono::duration<double, std::nano>(boundTime).count() / count;
    const double plainNs = std::chrono::duration<double, std::nano>(plainTime).count() / count;
    state.counters["bound_ns"] = boundNs;
    state.counters["plain_ns"] = plainNs;
    state.counters["ratio"] = boundNs / plainNs;
}

// Compiles the two loop bodies in `L` and compares them; both must sum to `expected`.
inline void compareLoops(benchmark::State& state, lua_State* L, const std::string& bound,
                         const std::string& plain, int ops, double expected) {
    const ScriptLoop boundLoop(L, bound, ops);
    const ScriptLoop plainLoop(L, plain, ops);
    if (!boundLoop.compiled() || !plainLoop.compiled()) {
        state.SkipWithError("a loop did not compile");
        return;
    }
    compareBoundAndPlain(
        state, ops, [&] { return boundLoop.run(expected); }, [&] { return plainLoop.run(expected); });
}

}  // namespace kr::bench
