#include "engine/scene/input/InputEventSet.h"

#include <algorithm>

namespace engine::input {

bool InputEventSet::insert(InputEvent* event) {
    if (event == nullptr || contains(event)) {
        return false;
    }
    m_events.insert(std::upper_bound(m_events.begin(), m_events.end(), event, SortInputEventSetById()),
                    event);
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
    m_events.erase(found);
    return true;
}

std::size_t InputEventSet::eraseAt(std::size_t index) {
    m_events.erase(m_events.begin() + static_cast<std::ptrdiff_t>(index));
    return index;
}

}  // namespace engine::input
