#pragma once
// Stops the automatic collector and performs a fixed number of incremental collector steps per
// second of frame time, spread over the frames. Time under one step's interval carries over to the
// next frame. The steps of a frame share the work owed for what was allocated since the last steps
// (CollectorDebt), so the collector keeps pace with the scripts' garbage at any frame rate; with
// nothing allocated each is the smallest step.

#include <cstdint>

#include "engine/lua/CollectorDebt.h"
#include "engine/lua/LuaStateGarbageCollectionStrategy.h"

namespace engine::lua {

class MaxCyclesPerSecondGarbageCollectionStrategy : public LuaStateGarbageCollectionStrategy {
public:
    void activate(LuaState& state) override;
    void step(LuaState& state, float dt) override;

    // A frame takes at most this many steps; time beyond them is dropped. Scripts set the rate, and a
    // rate whose interval is below the accumulator's precision would otherwise never use the time up.
    static constexpr std::int32_t kMaxStepsPerFrame = 10000;

    // Adds `dt` to the accumulator and takes from it every whole step interval that fits; returns
    // how many steps that makes. A rate of zero or less makes no steps.
    [[nodiscard]] std::int32_t takeDueSteps(float dt);

    float accumulator = 0.0F;  // seconds
    std::int32_t cycles_per_second = 300;

private:
    CollectorDebt m_debt;
};

}  // namespace engine::lua
