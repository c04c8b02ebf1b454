/*
 * Holds one unsigned 32-bit modifier value, zero until set, in a class with class information.
 */
#pragma once

#include <cstdint>

#include "engine/core/casting/ClassInfo.h"

namespace engine::input {

class KeyModifierState : public class_base {
    KR_CLASS(KeyModifierState, class_base)
    ~KeyModifierState() override;

    std::uint32_t m_modifiers = 0;
};

}  // namespace engine::input
