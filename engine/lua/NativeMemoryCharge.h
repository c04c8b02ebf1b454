#pragma once
// One object's share of a NativeMemoryAccount, given back when the charge goes. An empty charge
// (the default, and what a VM without limits hands out) gives nothing back. Move-only.

#include <cstddef>
#include <memory>

namespace engine::lua {

class NativeMemoryAccount;

class NativeMemoryCharge {
public:
    NativeMemoryCharge() = default;
    // Takes `bytes` from the account (whether they fit is the caller's test).
    NativeMemoryCharge(std::shared_ptr<NativeMemoryAccount> account, std::size_t bytes);
    NativeMemoryCharge(NativeMemoryCharge&& other) noexcept;
    NativeMemoryCharge& operator=(NativeMemoryCharge&& other) noexcept;
    NativeMemoryCharge(const NativeMemoryCharge&) = delete;
    NativeMemoryCharge& operator=(const NativeMemoryCharge&) = delete;
    ~NativeMemoryCharge();

    [[nodiscard]] std::size_t bytes() const { return m_bytes; }
    // Gives the bytes back now.
    void reset();

private:
    std::shared_ptr<NativeMemoryAccount> m_account;
    std::size_t m_bytes = 0;
};

}  // namespace engine::lua
