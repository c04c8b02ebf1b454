#pragma once
// The base of objects that scripts and other objects may refer to without owning: it gives the
// object a LifeCell (made when first asked for) and ends it when the object is destroyed.

#include "engine/core/LifeCell.h"

namespace engine {

class LifeTracked {
public:
    // The object's cell; it stays alive for as long as someone holds it.
    [[nodiscard]] LifeCell& lifeCell() const {
        if (m_life_cell == nullptr) {
            m_life_cell = LifeCell::create();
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
    ~LifeTracked() { endLife(); }

    // Ends the cell ahead of the destructor, for a class whose destruction reaches code that could
    // otherwise still see the object as alive (its children, its callbacks).
    void endLife() noexcept {
        if (m_life_cell != nullptr) {
            m_life_cell->end();
            m_life_cell->release();
            m_life_cell = nullptr;
        }
    }

private:
    mutable LifeCell* m_life_cell = nullptr;
};

}  // namespace engine
