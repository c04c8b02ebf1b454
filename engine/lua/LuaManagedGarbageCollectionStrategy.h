#pragma once
// Leaves collection to the VM's automatic collector and keeps its pause and step multiplier set.

#include <cstdint>

#include "engine/lua/LuaStateGarbageCollectionStrategy.h"

namespace engine::lua {

class LuaManagedGarbageCollectionStrategy : public LuaStateGarbageCollectionStrategy {
public:
    void activate(LuaState& state) override;
    // Re-applies both parameters every frame, so that changes made by scripts take effect.
    void step(LuaState& state, float dt) override;

    [[nodiscard]] std::int32_t getGcPause() const;
    void setGcPause(std::int32_t pause);
    [[nodiscard]] std::int32_t getStepMul() const;
    void setStepMul(std::int32_t stepMul);

    std::int32_t gc_pause = 100;
    std::int32_t step_mul = 10;
};

}  // namespace engine::lua
