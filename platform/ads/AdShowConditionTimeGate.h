#pragma once
// "time_gate": more than `value` seconds since this ad was last shown. The last show is not saved, so
// the gate passes again after a restart.

#include <cstdint>

#include "platform/ads/AdShowCondition.h"

namespace platform::ads {

class AdShowConditionTimeGate final : public AdShowCondition {
public:
    explicit AdShowConditionTimeGate(std::int32_t value) : m_value(value) {}
    [[nodiscard]] bool passes() override;
    void reset() override;

private:
    std::int32_t m_value;
    std::uint32_t m_last_show_time = 0;
};

}  // namespace platform::ads
