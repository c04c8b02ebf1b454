#pragma once
// How much collection work the script state does per presented frame. The script state keeps a stack
// of strategies; the one on top is active.

namespace engine::lua {

class LuaState;

class LuaStateGarbageCollectionStrategy {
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
