#pragma once
// Stops the automatic collector and performs a fixed number of the smallest incremental collector
// steps per second of frame time, spread over the frames. Time under one step's interval carries
// over to the next frame.

#include <cstdint>

#include "engine/lua/LuaStateGarbageCollectionStrategy.h"

namespace engine::lua {

class MaxCyclesPerSecondGarbageCollectionStrategy : public LuaStateGarbageCollectionStrategy {
public:
    void activate(LuaState& state) override;
    void step(LuaState& state, float dt) override;

    // Adds `dt` to the accumulator and takes from it every whole step interval that fits; returns
    // how many steps that makes. A rate of zero or less makes no steps.
    [[nodiscard]] std::int32_t takeDueSteps(float dt);

    float accumulator = 0.0F;  // seconds
    std::int32_t cycles_per_second = 300;
};

}  // namespace engine::lua
