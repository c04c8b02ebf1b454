#pragma once
// "global_time_gate": more than `value` seconds since any interstitial was put on screen.

#include <cstdint>

#include "platform/ads/AdShowCondition.h"

namespace platform::ads {

class AdShowConditionGlobalTimeGate final : public AdShowCondition {
public:
    explicit AdShowConditionGlobalTimeGate(std::int32_t value) : m_value(value) {}
    [[nodiscard]] bool passes() override;
    void reset() override {}

private:
    std::int32_t m_value;
};

}  // namespace platform::ads
