#pragma once
// Whether an object still exists, for whoever refers to it without owning it: a script value, a link
// between actors, an engine copy's view of the input queue. The object ends its cell when it goes;
// every holder keeps the cell (never the object) alive and asks it before touching the object, so a
// holder that outlives its object reads "gone" instead of freed memory.
//
// The count is a plain integer: cells belong to the main thread, like every object that has one.

#include <cstdint>

namespace engine {

class LifeCell {
public:
    // A live cell holding one reference, the creator's.
    [[nodiscard]] static LifeCell* create() { return new LifeCell(); }

    LifeCell(const LifeCell&) = delete;
    LifeCell& operator=(const LifeCell&) = delete;

    [[nodiscard]] bool alive() const noexcept { return m_alive; }
    // The object is gone; holders read it as such from now on.
    void end() noexcept { m_alive = false; }

    void retain() noexcept { ++m_references; }
    // Frees the cell with its last reference.
    void release() noexcept {
        if (--m_references == 0) {
            delete this;
        }
    }

private:
    LifeCell() = default;
    ~LifeCell() = default;

    std::uint32_t m_references = 1;
    bool m_alive = true;
};

}  // namespace engine
