#pragma once

#include <cstdint>

namespace engine {

// Numbers instances from 1. Not locked: main thread only.
class IdGenerator {
public:
    [[nodiscard]] std::int32_t next() { return m_next++; }

private:
    std::int32_t m_next = 1;
};

}  // namespace engine
