#pragma once
// How many collider pairs of each other object touch the sensors of one physics component, so that
// an object with several colliders enters and leaves once. Kept by object serial in a sorted vector
// that is made at the first use and keeps its capacity, so that objects passing through a sensor
// cost no allocation once it is warm.

#include <cstdint>
#include <vector>

#include "engine/hydra/GameObjectHandle.h"

namespace engine::hydra::box2d {

class TriggerOccupancy {
public:
    // The object's new count (from 0 when it had none).
    std::int32_t increment(const GameObjectHandle& other);
    // The object's remaining count, its entry erased at 0; -1 when it had none.
    std::int32_t decrement(const GameObjectHandle& other);
    // 0 for an object that touches none.
    [[nodiscard]] std::int32_t count(const GameObjectHandle& other) const;
    [[nodiscard]] bool empty() const { return m_entries.empty(); }

private:
    struct Entry {
        std::int32_t serial;
        std::int32_t count;
    };
    [[nodiscard]] std::vector<Entry>::iterator find(std::int32_t serial);

    std::vector<Entry> m_entries;
};

}  // namespace engine::hydra::box2d
