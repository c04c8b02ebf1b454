#pragma once
// A pointer that does not own its object and reads null once the object is gone. T derives from
// engine::LifeTracked; only making one from a pointer needs T complete.

#include <utility>

#include "engine/core/LifeCell.h"

namespace engine {

template <class T>
class Watched {
public:
    Watched() = default;
    explicit Watched(T* object) : m_object(object) {
        if (object != nullptr) {
            m_cell = &object->lifeCell();
            m_cell->retain();
        }
    }
    Watched(const Watched& other) : m_object(other.m_object), m_cell(other.m_cell) {
        if (m_cell != nullptr) {
            m_cell->retain();
        }
    }
    Watched(Watched&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_cell(std::exchange(other.m_cell, nullptr)) {}
    Watched& operator=(const Watched& other) {
        if (this != &other) {
            if (other.m_cell != nullptr) {
                other.m_cell->retain();
            }
            reset();
            m_object = other.m_object;
            m_cell = other.m_cell;
        }
        return *this;
    }
    Watched& operator=(Watched&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
            m_cell = std::exchange(other.m_cell, nullptr);
        }
        return *this;
    }
    ~Watched() { reset(); }

    // The object, or null when there is none or it has been destroyed. (The analyzer cannot follow
    // the cell's reference count, which this holder keeps above zero.)
    [[nodiscard]] T* get() const {
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
        return m_cell != nullptr && m_cell->alive() ? m_object : nullptr;
    }
    // The address it was made with, alive or not: for comparisons only, never to be followed.
    [[nodiscard]] const T* address() const { return m_object; }

    void reset() noexcept {
        if (m_cell != nullptr) {
            m_cell->release();
        }
        m_object = nullptr;
        m_cell = nullptr;
    }

private:
    T* m_object = nullptr;
    LifeCell* m_cell = nullptr;
};

}  // namespace engine
