#pragma once
// The native memory that objects made by scripts hold (worlds, game objects, tasks), kept under a
// cap of its own (ScriptLimits::native_cap): the script heap's cap does not see it, and a world
// takes a few hundred bytes of script heap beside half a megabyte of native memory. Objects hold
// their share as a NativeMemoryCharge, which keeps the account alive, so that an object outliving
// its VM still gives its bytes back. Main thread only.

#include <cstddef>
#include <cstdint>

namespace engine::lua {

class NativeMemoryAccount {
public:
    // A cap of 0 sets no cap.
    explicit NativeMemoryAccount(std::size_t cap) : m_cap(cap) {}
    NativeMemoryAccount(const NativeMemoryAccount&) = delete;
    NativeMemoryAccount& operator=(const NativeMemoryAccount&) = delete;
    ~NativeMemoryAccount() = default;

    // Whether `bytes` more stay within the cap.
    [[nodiscard]] bool fits(std::size_t bytes) const;
    // Counts `bytes` in, whether or not they fit; fits comes first.
    void take(std::size_t bytes);
    void give(std::size_t bytes);

    [[nodiscard]] std::size_t used() const { return m_used; }
    [[nodiscard]] std::size_t cap() const { return m_cap; }
    void setCap(std::size_t cap) { m_cap = cap; }
    // Every byte ever taken: what was allocated between two readings, which the collector's
    // strategies count as work owed.
    [[nodiscard]] std::uint64_t takenTotal() const { return m_taken_total; }

private:
    std::size_t m_cap;
    std::size_t m_used = 0;
    std::uint64_t m_taken_total = 0;
};

}  // namespace engine::lua
