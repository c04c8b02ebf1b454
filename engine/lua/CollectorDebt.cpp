#include "engine/lua/CollectorDebt.h"

#include <algorithm>
#include <climits>

#include "engine/lua/NativeMemoryAccount.h"
#include "engine/lua/ScriptLimiter.h"

namespace engine::lua {

namespace {
constexpr std::size_t kKilobyte = 1024;
}  // namespace

std::size_t CollectorDebt::heapBytes(lua_State* L) {
    return static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * kKilobyte +
           static_cast<std::size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}

std::uint64_t CollectorDebt::nativeTaken(lua_State* L) {
    const ScriptLimiter* const limiter = ScriptLimiter::of(L);
    return limiter != nullptr ? limiter->nativeMemory()->takenTotal() : 0;
}

std::size_t CollectorDebt::owed(lua_State* L) {
    if (!m_started) {
        settle(L);
        return 0;
    }
    // The heap only shrinks in the collector's own steps, and in a full collection a script asks
    // for, after which nothing is owed. A count below the last reading is one of another VM.
    const std::size_t heap = heapBytes(L);
    const std::size_t grown = heap > m_heap ? heap - m_heap : 0;
    const std::uint64_t native = nativeTaken(L);
    const std::uint64_t taken = native >= m_native ? native - m_native : native;
    return grown + static_cast<std::size_t>(taken);
}

void CollectorDebt::settle(lua_State* L) {
    m_started = true;
    m_heap = heapBytes(L);
    m_native = nativeTaken(L);
}

int CollectorDebt::kilobytes(std::size_t bytes) {
    const std::size_t kb = bytes / kKilobyte + (bytes % kKilobyte != 0 ? 1 : 0);
    return static_cast<int>(std::min<std::size_t>(kb, INT_MAX));
}

}  // namespace engine::lua
