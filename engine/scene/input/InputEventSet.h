#pragma once
// An ordered set of input events by id, as the engine queues them and hands them down the game
// tree. Handlers consume an event by erasing it from the set they were given; erasing never deletes.
// The storage is a sorted vector that keeps its capacity, so the per-frame copies do not allocate
// once they have grown. Each entry also watches its event, so that a set that outlives some of its
// events (a copy of the engine's queue) can drop them before anything reads them.

#include <vector>

#include "engine/core/Watched.h"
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
    void clear() {
        m_events.clear();
        m_watches.clear();
    }

    [[nodiscard]] std::size_t size() const { return m_events.size(); }
    [[nodiscard]] bool empty() const { return m_events.empty(); }
    [[nodiscard]] InputEvent* operator[](std::size_t index) const { return m_events[index]; }
    [[nodiscard]] const_iterator begin() const { return m_events.begin(); }
    [[nodiscard]] const_iterator end() const { return m_events.end(); }

    // Erases the entry at `index` and returns the index of the entry after it.
    std::size_t eraseAt(std::size_t index);
    // Erases the entries whose events no longer exist; returns how many.
    std::size_t eraseGone();

private:
    std::vector<InputEvent*> m_events;
    std::vector<Watched<InputEvent>> m_watches;  // one per entry, in the same order
};

}  // namespace engine::input
