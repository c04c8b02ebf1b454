#include "engine/lua/LuaStateGarbageCollectionStrategy.h"

namespace engine::lua {

LuaStateGarbageCollectionStrategy::~LuaStateGarbageCollectionStrategy() = default;

}  // namespace engine::lua
