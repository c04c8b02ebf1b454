#pragma once
// The show conditions of one ad, in configuration order. Copies share the condition objects, and so
// their state.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ads/AdShowCondition.h"

namespace platform::serialization {
class JsonObject;
}

namespace platform::ads {

class AdShowConditionCollection {
public:
    AdShowConditionCollection() = default;
    explicit AdShowConditionCollection(std::vector<std::shared_ptr<AdShowCondition>> conditions)
        : m_conditions(std::move(conditions)) {}

    // Stops at the first condition that fails; an empty collection passes.
    [[nodiscard]] bool allPass() const;
    void resetAll() const;

    [[nodiscard]] std::size_t size() const { return m_conditions.size(); }

private:
    std::vector<std::shared_ptr<AdShowCondition>> m_conditions;
};

// The conditions of a configuration array of {"type": text, "value": integer}; items of other types or
// shapes are skipped without a word. The null node (a missing member) gives an empty collection.
[[nodiscard]] AdShowConditionCollection createShowConditions(const serialization::JsonObject* node);

}  // namespace platform::ads
