#pragma once
// One update phase a component system asks for, with its priority inside the phase. Phases below 200
// run in every fixed step, phases 200 to 255 once per frame; the world runs all systems' phases in
// order of phase, then priority.

#include <cstdint>

namespace engine::hydra {

struct UpdatePhase {
    static constexpr std::uint32_t kFirstVariablePhase = 200;

    std::uint8_t phase = 0;
    std::uint8_t priority = 0;

    [[nodiscard]] bool isFixed() const { return phase < kFirstVariablePhase; }
    [[nodiscard]] bool operator==(const UpdatePhase&) const = default;
};

}  // namespace engine::hydra
