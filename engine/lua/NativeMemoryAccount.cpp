#include "engine/lua/NativeMemoryAccount.h"

namespace engine::lua {

bool NativeMemoryAccount::fits(std::size_t bytes) const {
    return m_cap == 0 || (m_used <= m_cap && bytes <= m_cap - m_used);
}

void NativeMemoryAccount::take(std::size_t bytes) {
    m_used += bytes;
    m_taken_total += bytes;
}

void NativeMemoryAccount::give(std::size_t bytes) {
    m_used = bytes < m_used ? m_used - bytes : 0;
}

}  // namespace engine::lua
