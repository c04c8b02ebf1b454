#pragma once
// "background_time_gate": the last stay in the background lasted at least `value` whole seconds (the
// information service's "application.time_elapsed_during_last_background"). Without an information
// service it fails.

#include <cstdint>

#include "platform/ads/AdShowCondition.h"

namespace platform::ads {

class AdShowConditionBackgroundTimeGate final : public AdShowCondition {
public:
    explicit AdShowConditionBackgroundTimeGate(std::int32_t value) : m_value(value) {}
    [[nodiscard]] bool passes() override;
    void reset() override {}

private:
    std::int32_t m_value;
};

}  // namespace platform::ads
