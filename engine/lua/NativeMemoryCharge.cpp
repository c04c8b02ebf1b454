#include "engine/lua/NativeMemoryCharge.h"

#include <utility>

#include "engine/lua/NativeMemoryAccount.h"

namespace engine::lua {

NativeMemoryCharge::NativeMemoryCharge(std::shared_ptr<NativeMemoryAccount> account, std::size_t bytes)
    : m_account(std::move(account)), m_bytes(m_account ? bytes : 0) {
    if (m_account) {
        m_account->take(m_bytes);
    }
}

NativeMemoryCharge::NativeMemoryCharge(NativeMemoryCharge&& other) noexcept
    : m_account(std::move(other.m_account)), m_bytes(std::exchange(other.m_bytes, 0)) {}

NativeMemoryCharge& NativeMemoryCharge::operator=(NativeMemoryCharge&& other) noexcept {
    if (this != &other) {
        reset();
        m_account = std::move(other.m_account);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

NativeMemoryCharge::~NativeMemoryCharge() {
    reset();
}

void NativeMemoryCharge::reset() {
    if (m_account) {
        m_account->give(m_bytes);
        m_account.reset();
    }
    m_bytes = 0;
}

}  // namespace engine::lua
