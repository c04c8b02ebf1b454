/*
 * Gives elapsed seconds from the monotonic clock, counted from a start tick, or from a substitute
 * function kept in file-wide state. Each scoped override saves the previous substitute and
 * restores it on destruction, so nested ones must end in reverse order of creation.
 */
#include "engine/core/Timer.h"

#include <cstdint>
#include <ctime>

namespace timer {

namespace {
// Ticks are nanoseconds of CLOCK_MONOTONIC: the tick base is 1/1.
constexpr double kSecondsPerTick = 1.0 * 1e-9 / 1.0;

std::uint64_t absoluteTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

// Taken at static initialisation, so getTime has an origin before initialize moves it.
std::uint64_t g_start_ticks = absoluteTicks();
ScopedClock::Source g_source = nullptr;
void* g_source_data = nullptr;
}  // namespace

void initialize() {
    g_start_ticks = absoluteTicks();
}

double getTime() {
    if (g_source != nullptr) {
        return g_source(g_source_data);
    }
    const std::uint64_t elapsed = absoluteTicks() - g_start_ticks;
    return static_cast<double>(elapsed) * kSecondsPerTick;
}

ScopedClock::ScopedClock(Source source, void* userData)
    : m_previous_source(g_source), m_previous_user_data(g_source_data) {
    g_source = source;
    g_source_data = userData;
}

ScopedClock::~ScopedClock() {
    g_source = m_previous_source;
    g_source_data = m_previous_user_data;
}

}  // namespace timer
