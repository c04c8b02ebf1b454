#pragma once
// The time gate through which the main thread delivers an asynchronous service's callbacks: a tick
// runs a dispatch pass over the service's callback queues at most once every N milliseconds.
//
// The gate reads the wall clock in microseconds taken modulo 2^32 (the count wraps about every 71.6
// minutes) and compares unsigned 32-bit differences, so it keeps its spacing across the wrap; a clock
// set backwards gives a huge difference and opens the gate at once.

#include <cstdint>

#include <sys/time.h>

#include "platform/thread/AsyncCallbackCollection.h"

namespace platform::services {

// The wall clock in microseconds since the epoch, modulo 2^32.
[[nodiscard]] inline std::uint32_t wallClockMicroseconds() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<std::uint32_t>(now.tv_sec) * 1000000u + static_cast<std::uint32_t>(now.tv_usec);
}

template <unsigned N>
class CallbackTickProviderTimeGated {
public:
    using WallClock = std::uint32_t (*)();

    void tick(thread::AsyncCallbackCollection& collection) {
        const std::uint32_t now = m_clock();
        if (static_cast<std::uint32_t>(now - m_last) >= N * 1000u) {
            m_last = now;
            collection.dispatchAll();
        }
    }

    // Tests drive the gate with a clock of their own; null restores the wall clock.
    void setClock(WallClock clock) { m_clock = clock != nullptr ? clock : &wallClockMicroseconds; }
    [[nodiscard]] std::uint32_t getLast() const { return m_last; }

private:
    std::uint32_t m_last = 0;
    WallClock m_clock = &wallClockMicroseconds;
};

}  // namespace platform::services
