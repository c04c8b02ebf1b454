#pragma once
// Helpers the math tests share: a seeded source of floats, and number lists exchanged with python3.

#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kr::test {

// Uniform floats in [lo, hi) from a fixed seed; built from raw 32-bit draws so that the sequence does
// not depend on the standard library's distributions.
class FloatSource {
public:
    explicit FloatSource(std::uint32_t seed) : m_engine(seed) {}
    float next(float lo, float hi) {
        const double unit = static_cast<double>(m_engine()) / 4294967296.0;
        return static_cast<float>(lo + (hi - lo) * unit);
    }

private:
    std::mt19937 m_engine;
};

// A Python list literal whose numbers read back as exactly the given floats.
inline std::string pythonList(const float* values, std::size_t count) {
    std::string text = "[";
    char buffer[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%.9g", i == 0 ? "" : ",", static_cast<double>(values[i]));
        text += buffer;
    }
    return text + "]";
}

inline std::string pythonList(const std::vector<float>& values) {
    return pythonList(values.data(), values.size());
}

// Every whitespace-separated number of `text`, in order.
inline std::vector<double> parseNumbers(const std::string& text) {
    std::vector<double> numbers;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        numbers.push_back(std::stod(word));
    }
    return numbers;
}

}  // namespace kr::test
