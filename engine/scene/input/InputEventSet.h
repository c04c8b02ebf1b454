#pragma once
// An ordered set of input events by id, as the engine queues them and hands them down the game
// tree. Handlers consume an event by erasing it from the set they were given; erasing never deletes.
// The storage is a sorted vector that keeps its capacity, so the per-frame copies do not allocate
// once they have grown.

#include <vector>

#include "engine/scene/input/InputEvent.h"

namespace engine::input {

struct SortInputEventSetById {
    [[nodiscard]] bool operator()(const InputEvent* a, const InputEvent* b) const {
        return a->getId() < b->getId();
    }
};

class InputEventSet {
public:
    using const_iterator = std::vector<InputEvent*>::const_iterator;

    // False, changing nothing, when the event is already in the set.
    bool insert(InputEvent* event);
    // False when the event is not in the set.
    bool erase(const InputEvent* event);
    // By address only: the event itself is never read, so a pointer to an event that has been
    // deleted can be asked about safely.
    [[nodiscard]] bool contains(const InputEvent* event) const;
    void clear() { m_events.clear(); }

    [[nodiscard]] std::size_t size() const { return m_events.size(); }
    [[nodiscard]] bool empty() const { return m_events.empty(); }
    [[nodiscard]] InputEvent* operator[](std::size_t index) const { return m_events[index]; }
    [[nodiscard]] const_iterator begin() const { return m_events.begin(); }
    [[nodiscard]] const_iterator end() const { return m_events.end(); }

    // Erases the entry at `index` and returns the index of the entry after it.
    std::size_t eraseAt(std::size_t index);

private:
    std::vector<InputEvent*> m_events;
};

}  // namespace engine::input
