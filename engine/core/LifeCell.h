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

    // A number from 1 that no other cell has while this one exists, given on first request: holders
    // that keep something per object file it under this number, an array index where a pointer
    // would need a hash (the script VMs keep the object's one value there). The numbers of cells
    // that have gone are handed out again, so they stay as few as the cells that have one.
    [[nodiscard]] std::uint32_t index() {
        if (m_index == 0) {
            m_index = takeIndex();
        }
        return m_index;
    }

private:
    LifeCell() = default;
    ~LifeCell() {
        if (m_index != 0) {
            giveBackIndex(m_index);
        }
    }

    [[nodiscard]] static std::uint32_t takeIndex();
    static void giveBackIndex(std::uint32_t index) noexcept;

    std::uint32_t m_references = 1;
    std::uint32_t m_index = 0;
    bool m_alive = true;
};

}  // namespace engine
