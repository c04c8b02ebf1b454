// Script text as modules, demo scripts and loadstring bring it: the bytes go to the script state's
// loader as one chunk, and what loads runs in the sandbox with every binding, held to small limits
// so that a runaway input ends quickly.

#include <cstddef>
#include <cstdint>

#include "engine/lua/GeometryBindings.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/ScriptLimits.h"
#include "engine/lua/bindings/EngineBindings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto state = engine::lua::LuaState::create();
    engine::lua::ScriptLimits limits;
    limits.time_budget = 0.05;
    limits.heap_cap = std::size_t{32} << 20;
    state->setLimits(limits);
    if (!state->initialize(true)) {
        return 0;
    }
    engine::lua::registerEngineBindings(state->state());
    engine::lua::registerGeometryBindings(state->state());
    (void)state->executeBuffer(data, size, "fuzz", 0);
    state->collectGarbage();
    return 0;
}
