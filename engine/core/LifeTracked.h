#pragma once
// The base of objects that scripts and other objects may refer to without owning: it gives the
// object a LifeCell (made when first asked for) and ends it when the object is destroyed, or
// earlier where its class says its life ends (endLife).

#include "engine/core/LifeCell.h"

namespace engine {

class LifeTracked {
public:
    // The object's cell; it stays alive for as long as someone holds it. Asked for once the life
    // has ended, it is an ended cell: nothing made from it then can read the object as alive.
    [[nodiscard]] LifeCell& lifeCell() const {
        if (m_life_cell == nullptr || m_life_cell == endedWithoutCell()) {
            const bool ended = m_life_cell != nullptr;
            m_life_cell = LifeCell::create();
            if (ended) {
                m_life_cell->end();
            }
        }
        return *m_life_cell;
    }

protected:
    LifeTracked() = default;
    // A copy is another object, with a life of its own.
    LifeTracked(const LifeTracked& /*other*/) noexcept {}
    // Assignment changes the object's value, not its identity: its cell stays as it is.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    LifeTracked& operator=(const LifeTracked& /*other*/) noexcept { return *this; }
    ~LifeTracked() {
        if (m_life_cell != nullptr && m_life_cell != endedWithoutCell()) {
            m_life_cell->end();
            m_life_cell->release();
        }
    }

    // Ends the life ahead of the destructor, for a class whose object is gone to its holders before
    // its memory is (a component marked destroyed) or whose destruction reaches code that could
    // otherwise still see it as alive (its children, its callbacks). For good: the object reads as
    // gone to every holder from now on.
    void endLife() noexcept {
        if (m_life_cell == nullptr) {
            m_life_cell = endedWithoutCell();
        } else if (m_life_cell != endedWithoutCell()) {
            m_life_cell->end();
        }
    }

private:
    // What the cell pointer holds when the life ended before anyone asked for a cell: one word says
    // both, as every component, object and task carries it. Never handed out: an object asked for
    // its cell then gets an ended cell of its own.
    [[nodiscard]] static LifeCell* endedWithoutCell() noexcept {
        static LifeCell* const s_marker = LifeCell::create();
        return s_marker;
    }

    mutable LifeCell* m_life_cell = nullptr;
};

}  // namespace engine
