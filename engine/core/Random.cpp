#include "engine/core/Random.h"

#include <utility>

#include <boost/random/uniform_int_distribution.hpp>

namespace engine {

random::random() : random(0U) {}

random::random(std::uint32_t seed) : m_generator(seed) {}

random& random::instance() {
    static random shared;
    return shared;
}

void random::seed(std::uint32_t value) {
    m_generator.seed(value);
    m_minimum = kMinimum;
    m_maximum = kMaximum;
}

void random::setRange(std::int32_t minimum, std::int32_t maximum) {
    if (maximum < minimum) {
        std::swap(minimum, maximum);
    }
    m_minimum = minimum;
    m_maximum = maximum;
}

std::int32_t random::draw() {
    // The distribution holds no state between draws, so a fresh one per draw gives the same
    // sequence as a kept one.
    boost::random::uniform_int_distribution<std::int32_t> distribution(m_minimum, m_maximum);
    return distribution(m_generator);
}

}  // namespace engine
