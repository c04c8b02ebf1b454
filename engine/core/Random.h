#pragma once
// The engine's random generator: a Mersenne twister of the mt11213b parameters (351 state words)
// with Boost's uniform integer distribution over [minimum, maximum], so that a seed gives the
// same sequence to native code and to scripts.
//
// The process-wide instance is shared by scripts (as "g_random"), the particle systems and any
// other user, so their draws interleave. Main thread only.

#include <cstdint>

#include <boost/random/mersenne_twister.hpp>

namespace engine {

class random {
public:
    static constexpr std::int32_t kMinimum = 0;
    static constexpr std::int32_t kMaximum = 2147483647;

    // Seeded with 0.
    random();
    explicit random(std::uint32_t seed);

    // The process-wide generator, seeded with 0 when first used.
    [[nodiscard]] static random& instance();

    // Seeds the generator anew and resets the bounds to [0, 2147483647].
    void seed(std::uint32_t value);

    // One uniform integer in [minimum, maximum], by Boost's rejection method over that range.
    [[nodiscard]] std::int32_t draw();

    [[nodiscard]] std::int32_t getMinimum() const { return m_minimum; }
    [[nodiscard]] std::int32_t getMaximum() const { return m_maximum; }
    // A range whose maximum is below its minimum is taken with its bounds swapped.
    void setRange(std::int32_t minimum, std::int32_t maximum);

    [[nodiscard]] boost::random::mt11213b& generator() { return m_generator; }

private:
    boost::random::mt11213b m_generator;
    std::int32_t m_minimum = kMinimum;
    std::int32_t m_maximum = kMaximum;
};

}  // namespace engine
