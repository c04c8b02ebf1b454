#pragma once
// The collection work that the script VM owes: what its heap grew by since the collector last
// stepped, and the native memory that objects made by its scripts took meanwhile (a world takes
// little heap but much native memory, and its value must be collected as promptly as a heap of that
// size). Collector steps of that many kilobytes (lua_gc with LUA_GCSTEP) do the work the
// automatic collector would do for the same allocation, so a strategy that pays its debt keeps up
// with any steady rate of garbage.

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

namespace engine::lua {

class CollectorDebt {
public:
    // Bytes owed since the last settle (or since the first reading).
    [[nodiscard]] std::size_t owed(lua_State* L);
    // Starts counting afresh from what the VM holds now, after the steps that paid.
    void settle(lua_State* L);

    // The whole kilobytes of `bytes`, rounded up, as LUA_GCSTEP takes them.
    [[nodiscard]] static int kilobytes(std::size_t bytes);

private:
    [[nodiscard]] static std::size_t heapBytes(lua_State* L);
    [[nodiscard]] static std::uint64_t nativeTaken(lua_State* L);

    bool m_started = false;
    std::size_t m_heap = 0;
    std::uint64_t m_native = 0;
};

}  // namespace engine::lua
