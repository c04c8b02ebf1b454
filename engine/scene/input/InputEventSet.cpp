/*
 * Keeps two parallel vectors, the event pointers sorted by id and a watch for each, and changes
 * both at the same offset. Membership goes by address; only the search for an insert position
 * reads the events.
 */
#include "engine/scene/input/InputEventSet.h"

#include <algorithm>

namespace engine::input {

bool InputEventSet::insert(InputEvent* event) {
    if (event == nullptr || contains(event)) {
        return false;
    }
    // Reads the ids of the events already stored, so entries whose events are gone must be dropped
    // with eraseGone() before an insert.
    const auto at = std::upper_bound(m_events.begin(), m_events.end(), event, SortInputEventSetById());
    const auto offset = at - m_events.begin();
    m_events.insert(at, event);
    m_watches.insert(m_watches.begin() + offset, Watched<InputEvent>(event));
    return true;
}

bool InputEventSet::contains(const InputEvent* event) const {
    return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
}

bool InputEventSet::erase(const InputEvent* event) {
    const auto found = std::find(m_events.begin(), m_events.end(), event);
    if (found == m_events.end()) {
        return false;
    }
    (void)eraseAt(static_cast<std::size_t>(found - m_events.begin()));
    return true;
}

std::size_t InputEventSet::eraseAt(std::size_t index) {
    const auto offset = static_cast<std::ptrdiff_t>(index);
    m_events.erase(m_events.begin() + offset);
    m_watches.erase(m_watches.begin() + offset);
    return index;
}

std::size_t InputEventSet::eraseGone() {
    std::size_t erased = 0;
    std::size_t i = 0;
    while (i < m_events.size()) {
        if (m_watches[i].get() == nullptr) {
            // The next entry has moved into this index, so `i` must not advance or that entry
            // would go unchecked.
            i = eraseAt(i);
            ++erased;
        } else {
            ++i;
        }
    }
    return erased;
}

}  // namespace engine::input
