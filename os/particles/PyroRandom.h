#pragma once
// The random numbers of one emitter instance: SplitMix64 over a 64-bit state that starts at the seed.
// A draw is the top 24 bits of the next output as a float in [0, 1), so the same seed gives the same
// particles on any machine.

#include <cstdint>

namespace PyroParticles {

class PyroRandom {
public:
    explicit PyroRandom(std::uint32_t seed) : m_state(seed) {}

    [[nodiscard]] std::uint64_t next() {
        m_state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = m_state;
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }

    [[nodiscard]] float uniform() { return static_cast<float>(next() >> 40U) * (1.0F / 16777216.0F); }

private:
    std::uint64_t m_state;
};

}  // namespace PyroParticles
