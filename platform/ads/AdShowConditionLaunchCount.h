#pragma once
// "launch_count": more than `value` launches of the application ("application.launch_count"). It
// passes when the information service or the key is missing.

#include <cstdint>

#include "platform/ads/AdShowCondition.h"

namespace platform::ads {

class AdShowConditionLaunchCount final : public AdShowCondition {
public:
    explicit AdShowConditionLaunchCount(std::int32_t value) : m_value(value) {}
    [[nodiscard]] bool passes() override;
    void reset() override {}

private:
    std::int32_t m_value;
};

}  // namespace platform::ads
