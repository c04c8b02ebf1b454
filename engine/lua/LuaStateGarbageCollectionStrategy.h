#pragma once
// How much collection work the script state does per presented frame. The script state keeps a stack
// of strategies; the one on top is active, and the state owns every strategy handed to it. Scripts
// that hold a strategy see, through its life, when the state that owned it has gone.

#include "engine/core/LifeTracked.h"

namespace engine::lua {

class LuaState;

class LuaStateGarbageCollectionStrategy : public LifeTracked {
public:
    LuaStateGarbageCollectionStrategy() = default;
    LuaStateGarbageCollectionStrategy(const LuaStateGarbageCollectionStrategy&) = delete;
    LuaStateGarbageCollectionStrategy& operator=(const LuaStateGarbageCollectionStrategy&) = delete;
    virtual ~LuaStateGarbageCollectionStrategy();

    // The strategy became the active one while the VM exists.
    virtual void activate(LuaState& state) = 0;
    // Once per presented frame while active; `dt` is the frame time in seconds.
    virtual void step(LuaState& state, float dt) = 0;
};

}  // namespace engine::lua
