#pragma once
// Stops the automatic collector and spends a time budget per frame on collector steps, measured
// after each step: the budget is exceeded by at most one step, and every frame makes at least one.
// Scripts set the budget; a frame spends at most kMaxSecondsPerFrame whatever it says.

#include <cstdint>

#include "engine/lua/LuaStateGarbageCollectionStrategy.h"

namespace engine::lua {

class MaxMsPerFrameGarbageCollectionStrategy : public LuaStateGarbageCollectionStrategy {
public:
    void activate(LuaState& state) override;
    void step(LuaState& state, float dt) override;

    static constexpr double kMaxSecondsPerFrame = 1.0;

    double max_ms = 0.00025;  // held in seconds; scripts see milliseconds
    std::int32_t cycles_per_step = 20;
};

}  // namespace engine::lua
