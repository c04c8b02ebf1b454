#include "engine/hydra/box2d/TriggerOccupancy.h"

#include <algorithm>

namespace engine::hydra::box2d {

std::vector<TriggerOccupancy::Entry>::iterator TriggerOccupancy::find(std::int32_t serial) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), serial,
                            [](const Entry& entry, std::int32_t s) { return entry.serial < s; });
}

std::int32_t TriggerOccupancy::increment(const GameObjectHandle& other) {
    const auto found = find(other.serial());
    if (found != m_entries.end() && found->serial == other.serial()) {
        return ++found->count;
    }
    m_entries.insert(found, Entry{other.serial(), 1});
    return 1;
}

std::int32_t TriggerOccupancy::decrement(const GameObjectHandle& other) {
    const auto found = find(other.serial());
    if (found == m_entries.end() || found->serial != other.serial()) {
        return -1;
    }
    const std::int32_t remaining = --found->count;
    if (remaining <= 0) {
        m_entries.erase(found);
    }
    return remaining;
}

std::int32_t TriggerOccupancy::count(const GameObjectHandle& other) const {
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), other.serial(),
                                        [](const Entry& entry, std::int32_t s) { return entry.serial < s; });
    return found != m_entries.end() && found->serial == other.serial() ? found->count : 0;
}

}  // namespace engine::hydra::box2d
